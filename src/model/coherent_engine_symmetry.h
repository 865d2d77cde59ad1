// The symmetry of the reciprocal lattice as the coherent engine uses it:
// one member of each family of equivalent reflections (the reciprocal
// asymmetric unit), the systematic absences, and each family's members.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

using MillerIndex = std::array<int, 3>;

// The family of a reflection: its size and the member that names it.
struct ReflectionFamily {
    int size = 1;
    MillerIndex name{};
    // -h belongs to the family (always so when Friedel mates are joined).
    bool holds_opposite = false;
};

class ReflectionSymmetry {
public:
    // An empty or unreadable Hall symbol stands for P 1. With friedel the
    // families are those of the Laue class (h and -h joined); without, those
    // of the point group.
    ReflectionSymmetry(const std::string& hall_symbol, bool friedel);
    ~ReflectionSymmetry();
    ReflectionSymmetry(const ReflectionSymmetry&) = delete;
    ReflectionSymmetry& operator=(const ReflectionSymmetry&) = delete;

    // One member of every Laue-class family, (0, 0, 0) aside.
    bool in_asymmetric_unit(int h, int k, int l) const;
    // Inline where the group has no translations (no absence) or no
    // rotation but the identity (h alone, or h and -h): the engines ask
    // once per reflection.
    bool systematically_absent(int h, int k, int l) const { return translations_ && absent_by_translation(h, k, l); }
    ReflectionFamily family(int h, int k, int l) const;
    // The point group holds the inversion: h and -h are always equivalent.
    bool centric() const { return centric_; }
    // Members of a general Laue-class family.
    int laue_order() const { return laue_order_; }
    // Whether the Hall symbol was read (false: P 1 in its place).
    bool known() const { return known_; }
    // Lattice points of the cell (1 for a primitive one): a general
    // reflection is present once in so many.
    int centrings() const { return centrings_; }

private:
    bool absent_by_translation(int h, int k, int l) const;
    ReflectionFamily family_by_rotations(int h, int k, int l) const;

    struct Group;
    std::unique_ptr<Group> group_;
    std::vector<std::array<int, 9>> rotations_;  // point group, acting on (h, k, l) rows
    bool friedel_ = true;
    bool centric_ = false;
    bool known_ = false;
    bool translations_ = true;  // a centring or an operation with a translation
    int centrings_ = 1;
    int laue_order_ = 2;
};

// The naming rule: fewest negative indices, then the largest h, then k, then l.
inline bool names_before(const MillerIndex& a, const MillerIndex& b)
{
    const int na = (a[0] < 0) + (a[1] < 0) + (a[2] < 0), nb = (b[0] < 0) + (b[1] < 0) + (b[2] < 0);
    if (na != nb)
        return na < nb;
    if (a[0] != b[0])
        return a[0] > b[0];
    if (a[1] != b[1])
        return a[1] > b[1];
    return a[2] > b[2];
}

inline ReflectionFamily ReflectionSymmetry::family(int h, int k, int l) const
{
    if (rotations_.size() != 1)
        return family_by_rotations(h, k, l);
    // P 1: h alone, or h and -h.
    ReflectionFamily f;
    const MillerIndex self{h, k, l}, opposite{-h, -k, -l};
    const bool own_opposite = h == 0 && k == 0 && l == 0;
    f.holds_opposite = friedel_ || own_opposite;
    f.size = friedel_ && !own_opposite ? 2 : 1;
    f.name = friedel_ && names_before(opposite, self) ? opposite : self;
    return f;
}
