// Restoring samples from warm-up samples, predictor coefficients and residuals.
#pragma once

#include <cstdint>

void ReconstructFixed(const int32_t* residual, uint32_t count, uint32_t order, int32_t* output);
void ReconstructLpcNarrow(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                          uint32_t order, int32_t shift, int32_t* output);
void ReconstructLpcWide(const int32_t* residual, uint32_t count, const int32_t* coefficients,
                        uint32_t order, int32_t shift, int32_t* output);
uint32_t FloorLog2(uint64_t value);
uint32_t SignedBitWidth(int64_t value);
