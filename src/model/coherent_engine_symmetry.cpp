#include "model/coherent_engine_symmetry.h"

#include <algorithm>
#include <gemmi/symmetry.hpp>
#include <optional>

struct ReflectionSymmetry::Group {
    gemmi::GroupOps ops;
    std::optional<gemmi::ReciprocalAsu> asu;  // none for a setting gemmi has no table of
};

ReflectionSymmetry::ReflectionSymmetry(const std::string& hall_symbol, bool friedel)
    : group_(std::make_unique<Group>()), friedel_(friedel)
{
    try {
        if (!hall_symbol.empty()) {
            group_->ops = gemmi::symops_from_hall(hall_symbol.c_str());
            known_ = true;
        }
    } catch (const std::exception&) {
        known_ = false;
    }
    if (!known_)
        group_->ops = gemmi::symops_from_hall("P 1");
    if (const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_ops(group_->ops))
        group_->asu.emplace(sg);

    // The rotations as they act on indices: (h k l) R, R divided by DEN.
    for (const gemmi::Op& op : group_->ops.sym_ops) {
        std::array<int, 9> r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[static_cast<size_t>(3 * i + j)] = op.rot[static_cast<size_t>(i)][static_cast<size_t>(j)] / gemmi::Op::DEN;
        if (std::find(rotations_.begin(), rotations_.end(), r) == rotations_.end())
            rotations_.push_back(r);
    }
    const std::array<int, 9> inversion{-1, 0, 0, 0, -1, 0, 0, 0, -1};
    centric_ = std::find(rotations_.begin(), rotations_.end(), inversion) != rotations_.end();
    centrings_ = std::max<int>(1, static_cast<int>(group_->ops.cen_ops.size()));
    const gemmi::Op::Tran none{0, 0, 0};
    translations_ = std::any_of(group_->ops.cen_ops.begin(), group_->ops.cen_ops.end(),
                                [&](const gemmi::Op::Tran& c) { return c != none; }) ||
                    std::any_of(group_->ops.sym_ops.begin(), group_->ops.sym_ops.end(),
                                [&](const gemmi::Op& op) { return op.tran != none; });
    laue_order_ = static_cast<int>(rotations_.size()) * (centric_ ? 1 : 2);
}

ReflectionSymmetry::~ReflectionSymmetry() = default;

bool ReflectionSymmetry::in_asymmetric_unit(int h, int k, int l) const
{
    if (h == 0 && k == 0 && l == 0)
        return false;
    if (group_->asu)
        return group_->asu->is_in({{h, k, l}});
    // No table for this setting: the member that names its Laue family.
    const MillerIndex m{h, k, l};
    bool best = true;
    for (const auto& r : rotations_) {
        const MillerIndex g{h * r[0] + k * r[3] + l * r[6], h * r[1] + k * r[4] + l * r[7], h * r[2] + k * r[5] + l * r[8]};
        const MillerIndex minus{-g[0], -g[1], -g[2]};
        if (names_before(g, m) || names_before(minus, m))
            best = false;
    }
    return best;
}

bool ReflectionSymmetry::absent_by_translation(int h, int k, int l) const
{
    return group_->ops.is_systematically_absent({{h, k, l}});
}

ReflectionFamily ReflectionSymmetry::family_by_rotations(int h, int k, int l) const
{
    // The images of h under every rotation (and its opposite with Friedel
    // mates joined), repeats included: each member appears as often as the
    // stabiliser of h has elements, so the family has images / stabiliser
    // members (orbit and stabiliser).
    ReflectionFamily f;
    const MillerIndex self{h, k, l}, opposite{-h, -k, -l};
    int images = 0, stabiliser = 0;
    f.name = self;
    auto visit = [&](const MillerIndex& m) {
        ++images;
        if (m == self)
            ++stabiliser;
        if (m == opposite)
            f.holds_opposite = true;
        if (names_before(m, f.name))
            f.name = m;
    };
    for (const auto& r : rotations_) {
        const MillerIndex g{h * r[0] + k * r[3] + l * r[6], h * r[1] + k * r[4] + l * r[7], h * r[2] + k * r[5] + l * r[8]};
        visit(g);
        if (friedel_)
            visit({-g[0], -g[1], -g[2]});
    }
    f.size = stabiliser == 1 ? images : images / stabiliser;
    return f;
}
