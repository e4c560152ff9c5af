// The native half of the emulation calibration (built by scripts/bench.sh with the host compiler):
// prints the median microseconds of one calibration round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "emulation_calibration.h"

int main() {
    std::string request = emulationCalibrationRequest(), body = emulationCalibrationBody();
    std::vector<double> micros;
    volatile size_t sink = 0;
    for (int i = 0; i < 2000; ++i) {
        auto start = std::chrono::steady_clock::now();
        sink = sink + emulationCalibrationRound(request, body);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    printf("%.4f\n", micros[micros.size() / 2]);
    return 0;
}
