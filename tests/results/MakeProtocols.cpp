// Writes COUNT protocol files of made-up participants, varied and plausible, with the program's
// own protocol code: the same COUNT and SEED give the same files.
//
//   results_make_protocols COUNT SEED FOLDER
//
// Lower limits scatter around 25 Hz, upper ones around 15.5 kHz, so the top carrier is often
// excluded. Refusals grow as the carrier's cycles within σ fall; matches scatter around a shift
// that grows for pips of few cycles, with now and then an octave error, on the slider's 1-cent grid.
// Every 40th participant stops early (untested cells); every 97th saves before the range test.
#include "platform/files/File.h"
#include "protocol/ProtocolText.h"
#include "record/CFormat.h"
#include "record/HearingRange.h"
#include "record/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>

namespace {

class Draws {
public:
    explicit Draws(unsigned long long seed) : m_engine(seed) {}
    double Uniform() { return static_cast<double>(m_engine() >> 11) * 0x1.0p-53; }
    double Normal() {  // Box-Muller: the same numbers with every standard library
        const double u = std::max(Uniform(), 1e-300), v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }
    int Below(int n) { return static_cast<int>(Uniform() * n); }

private:
    std::mt19937_64 m_engine;
};

// The matching tone's frequency nearest `hz` that the note and cent sliders can set.
double SliderFrequency(double hz) {
    const double cents = std::clamp(std::round(1200.0 * std::log2(hz / 440.0)), -6500.0, 6900.0);
    return 440.0 * std::pow(2.0, cents / 1200.0);
}

void Answer(StudyRecord& record, int f, int d, double bias, Draws& draws) {
    const double cycles = record.m_dPipHz[f] * record.m_dPipSigma[d];
    const double refuse = 0.02 + 0.9 / (1.0 + std::pow(cycles / 0.2, 1.5));
    ResultCell& cell = record.m_Cells[CellIndex(f, d)];
    if (draws.Uniform() < refuse) {
        cell = {0.0, CELL_REFUSED};
        return;
    }
    const double fewCycles = std::max(0.0, std::log2(1.5708 / cycles));
    double shift = bias + 0.35 * fewCycles + (0.3 + 0.6 * fewCycles) * draws.Normal();
    if (draws.Uniform() < 0.03) shift += draws.Uniform() < 0.5 ? -12.0 : 12.0;
    cell = {SliderFrequency(record.m_dPipHz[f] * std::pow(2.0, shift / 12.0)), CELL_MATCHED};
}

StudyRecord Participant(int index, Draws& draws) {
    StudyRecord record;
    LcgRandom random;
    ResetStudyRecord(record, random, 0);
    if (index % 97 == 96) return record;  // saved before the range test
    record.m_dMeanLowHz = std::clamp(25.0 * std::exp(0.5 * draws.Normal()), 1.0, 500.0);
    record.m_dMeanHighHz = std::clamp(15500.0 + 2500.0 * draws.Normal(), 2000.0, 24000.0);
    ExcludeCellsOutsideMeans(record);
    const double bias = 0.3 * draws.Normal();
    const int answers = index % 40 == 39 ? draws.Below(kCellCount) : kCellCount;
    int given = 0;
    for (int d = 0; d < kGridSize; ++d)
        for (int f = 0; f < kGridSize; ++f)
            if (record.m_Cells[CellIndex(f, d)].nStatus == CELL_UNTESTED && given++ < answers)
                Answer(record, f, d, bias, draws);
    return record;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s COUNT SEED FOLDER\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    Draws draws(std::strtoull(argv[2], nullptr, 10));
    const std::string folder = argv[3];
    for (int i = 0; i < count; ++i) {
        const StudyRecord record = Participant(i, draws);
        const std::string date = CFormat("2024.%02d.%02d", 1 + draws.Below(12), 1 + draws.Below(28));
        bool lossy = false;
        const std::string bytes = ToWindows1251(ProtocolText(record, date), &lossy);
        std::string error;
        const std::string path = folder + CFormat("/P%05d.xls", i + 1);
        if (lossy || !WriteFileReplacing(path, bytes, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
