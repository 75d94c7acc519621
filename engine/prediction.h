// Restoring samples from warm-up samples, predictor coefficients and residuals.
#pragma once

#include <cstdint>

void ReconstructFixed(const int32_t* residual, uint32_t count, uint32_t order, int32_t* output);
void ReconstructLpcNarrow(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                          uint32_t order, int32_t shift, int32_t* output);
void ReconstructLpcWide(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                        uint32_t order, int32_t shift, int32_t* output);
// The 64-bit loop itself, for orders 1 to 32 and shifts 0 to 31: returns how many samples
// it restored and leaves the positions from the first that does not fit 32 bits.
uint32_t RestoreLpcWide(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                        uint32_t order, int32_t shift, int32_t* output);
// True when no sum of the predictor over history samples of width bits (0 to 32) can
// leave 32 bits: sum(|c|) * 2^(width - 1) < 2^31. The 32-bit restoration then gives the
// exact prediction of every sample whose history lies within its width.
bool LpcSumFits32(const int32_t* coefficients, uint32_t order, uint32_t width);
uint32_t SignedBitWidth(int64_t value);
