// korvane-demogen: writes a realistic demo capture and its description. Four channels of
// a 14-bit converter sampled at 1 MS/s, each a sine with a few harmonics and noise, in
// 16-bit little-endian words, 1,048,576 frames. The same bytes come out on every run.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "ini/inifile.h"

namespace {

constexpr int kChannels = 4;
constexpr int kBits = 14;
constexpr double kSampleRate = 1e6;
constexpr std::int64_t kFrames = 1 << 20;
constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double hertz;
    double amplitude;  // LSB
};

struct ChannelPlan {
    // The fundamental sits exactly on a bin of a 65,536-point spectrum (a prime number of
    // cycles per frame), so the demo's spectra show clean lines without leakage.
    int cyclesPerFrame;
    double amplitude;                  // LSB; full scale is 8192
    std::vector<double> harmonicsDbc;  // 2nd, 3rd, ...
    double noiseLsb;                   // standard deviation
    double dcLsb;
    std::vector<Tone> spurs;
};

const ChannelPlan kPlans[kChannels] = {
    {659, 7300.0, {-72.0, -78.0, -90.0}, 1.2, 0.0, {}},
    {2029, 4000.0, {-65.0, -70.0, -88.0, -85.0}, 1.5, -3.0, {}},
    {5039, 6000.0, {-80.0, -68.0}, 2.0, 12.0, {}},
    {9829, 2000.0, {-60.0, -66.0}, 1.0, 0.0, {{250000.0, 0.3}}},
};

// Gaussian noise from a fully specified generator (Box-Muller over mt19937), so the file
// is identical whatever standard library built the tool.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : m_random(seed) {}
    double Next() {
        if (m_hasSpare) {
            m_hasSpare = false;
            return m_spare;
        }
        const double u1 = (static_cast<double>(m_random()) + 1.0) / 4294967296.0;
        const double u2 = static_cast<double>(m_random()) / 4294967296.0;
        const double radius = std::sqrt(-2.0 * std::log(u1));
        m_spare = radius * std::sin(2.0 * kPi * u2);
        m_hasSpare = true;
        return radius * std::cos(2.0 * kPi * u2);
    }

private:
    std::mt19937 m_random;
    double m_spare = 0.0;
    bool m_hasSpare = false;
};

std::vector<std::uint8_t> Generate(std::int64_t frames) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * kChannels * 2);
    const double full = (1 << (kBits - 1)) - 1;
    for (int c = 0; c < kChannels; ++c) {
        const ChannelPlan& plan = kPlans[c];
        Noise noise(0x4B6F7276u + static_cast<std::uint32_t>(c));
        const double hertz = plan.cyclesPerFrame * kSampleRate / 65536.0;
        const double phase = 0.7 * (c + 1);
        for (std::int64_t k = 0; k < frames; ++k) {
            const double t = static_cast<double>(k) / kSampleRate;
            const double angle = 2.0 * kPi * hertz * t + phase;
            double value = plan.dcLsb + plan.amplitude * std::sin(angle);
            for (std::size_t h = 0; h < plan.harmonicsDbc.size(); ++h) {
                const double order = static_cast<double>(h + 2);
                value += plan.amplitude * std::pow(10.0, plan.harmonicsDbc[h] / 20.0) *
                         std::sin(order * angle + 0.3 * order);
            }
            for (const Tone& spur : plan.spurs) {
                value += spur.amplitude * std::sin(2.0 * kPi * spur.hertz * t);
            }
            value += plan.noiseLsb * noise.Next();
            const auto code =
                static_cast<std::int16_t>(std::lround(std::clamp(value, -full - 1, full)));
            const std::size_t at = (static_cast<std::size_t>(k) * kChannels + c) * 2;
            bytes[at] = static_cast<std::uint8_t>(code & 0xFF);
            bytes[at + 1] = static_cast<std::uint8_t>((code >> 8) & 0xFF);
        }
    }
    return bytes;
}

bool WriteDescription(const std::string& binPath, const std::string& bddPath) {
    {
        // What the viewer should show beside the layout: a 2 V span in mV and a note. The
        // slot name lets scripts reach a viewer showing the demo with `korvane-cli post`,
        // as they reach one started on a description the control component wrote.
        korvane::IniFile ini(bddPath);
        ini.SetSection("System");
        ini.WriteInt("Source", 0);
        ini.WriteString("Server Slot Name", "Korvane");
        ini.SetSection("Data");
        ini.WriteFloat("Input Span", 2000.0f);
        ini.WriteString("Units", "mV");
        ini.SetSection("Comments");
        ini.WriteInt("CommentLines", 1);
        ini.WriteString("CommentLine0",
                        "Korvane demo: 4 channels, 14-bit, 1 MS/s, sines with harmonics and noise");
        if (!ini.Save()) {
            return false;
        }
    }
    korvane::FileDataSet data;
    data.SetChannels(kChannels);
    data.SetBits(kBits);
    data.SetPolarity(korvane::PolarityType::Signed);
    data.SetType(korvane::DataType::Int);
    data.SetBigEndian(false);
    data.SetSampleRate(static_cast<float>(kSampleRate / 1000.0));  // the viewer reads kHz
    data.SetFileName(binPath);
    return data.WriteIniFile(bddPath);
}

}  // namespace

int main(int argc, char* argv[]) {
    CLI::App app("Writes the Korvane demo recording and its .bdd description", "korvane-demogen");
    std::string path;
    std::int64_t frames = kFrames;
    app.add_option("PATH", path, "The recording to write (.bin); the .bdd goes beside it")
        ->required();
    app.add_option("--frames", frames, "Frames to write (default 1048576)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 28));
    CLI11_PARSE(app, argc, argv);

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path bin = fs::absolute(path, error);
    if (bin.has_parent_path()) {
        fs::create_directories(bin.parent_path(), error);
    }
    const std::vector<std::uint8_t> bytes = Generate(frames);
    {
        std::ofstream out(bin, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "korvane-demogen: cannot write %s\n", bin.c_str());
            return 1;
        }
    }
    fs::path bdd = bin;
    bdd.replace_extension(".bdd");
    if (!WriteDescription(bin.string(), bdd.string())) {
        std::fprintf(stderr, "korvane-demogen: cannot write %s\n", bdd.c_str());
        return 1;
    }
    std::printf("wrote %s (%lld frames of %d channels) and %s\n", bin.c_str(),
                static_cast<long long>(frames), kChannels, bdd.c_str());
    return 0;
}
