#pragma once

#include <vector>

// The magnitudes of a few chosen bins of the unscaled discrete Fourier transform of a real
// frame, each by Goertzel's recursion in double precision: for the analyser's 64 bins of a
// 4096-point frame far less work than the whole transform. Message thread only; compute
// allocates nothing.
class BinMagnitudes
{
public:
    // bins[i] in 0..frameSize / 2 (others are limited to it); the same bin may come more than once.
    BinMagnitudes (int frameSize, const std::vector<int>& bins);

    // magnitudes[i] = |X[bins[i]]|, X[k] = sum over n of frame[n] e^(-2 pi i k n / frameSize), for
    // the frameSize values of the frame.
    void compute (const float* frame, float* magnitudes) noexcept;

    int getNumBins() const noexcept { return numBins; }

private:
    int frameSize, numBins;
    // Per bin, padded to whole groups: 2 cos w, cos w and sin w of the bin's angle w, and the
    // recursion's last two values.
    std::vector<double> twoCos, cosine, sine, last, beforeLast;
};
