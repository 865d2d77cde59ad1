#include "platform/audio/wav_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr uint16_t kPcmFormat = 1;
constexpr uint16_t kChannels = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

// WAV fields are little-endian whatever the host's byte order.
void put_u16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put_u32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((v >> shift) & 0xff));
}

void put_tag(std::vector<unsigned char>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

std::string failure(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::string wav_file_bytes(const std::vector<int16_t>& samples, int rate)
{
    if (rate <= 0 || samples.size() > (std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8)) / kBlockAlign)
        return {};
    const auto data_bytes = static_cast<uint32_t>(samples.size() * kBlockAlign);
    std::vector<unsigned char> image;
    image.reserve(kHeaderBytes + data_bytes);
    put_tag(image, "RIFF");
    put_u32(image, static_cast<uint32_t>(kHeaderBytes - 8) + data_bytes);
    put_tag(image, "WAVE");
    put_tag(image, "fmt ");
    put_u32(image, 16);
    put_u16(image, kPcmFormat);
    put_u16(image, kChannels);
    put_u32(image, static_cast<uint32_t>(rate));
    put_u32(image, static_cast<uint32_t>(rate) * kBlockAlign);  // bytes per second
    put_u16(image, kBlockAlign);
    put_u16(image, kBitsPerSample);
    put_tag(image, "data");
    put_u32(image, data_bytes);
    for (int16_t s : samples)
        put_u16(image, static_cast<uint16_t>(s));
    return std::string(image.begin(), image.end());
}

std::string write_wav_file(const std::string& path, const std::vector<int16_t>& samples, int rate)
{
    if (rate <= 0)
        return "cannot write " + path + ": sample rate " + std::to_string(rate) + " is not positive";
    // RIFF sizes are 32-bit: the riff size counts everything after its own field.
    if (samples.size() > (std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8)) / kBlockAlign)
        return "cannot write " + path + ": too many samples for a WAV file";
    const std::string image = wav_file_bytes(samples, rate);

    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return failure("cannot create", path, errno);
    errno = 0;
    const std::size_t written = std::fwrite(image.data(), 1, image.size(), f);
    if (written != image.size() || std::fflush(f) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::fclose(f);
        return failure("cannot write", path, error);
    }
    errno = 0;
    if (std::fclose(f) != 0)
        return failure("cannot close", path, errno != 0 ? errno : EIO);
    return "";
}
