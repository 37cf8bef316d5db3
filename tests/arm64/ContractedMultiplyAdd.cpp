// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// A multiply-add that the compiler contracts into one fused instruction when
// allowed to: the object that the fused multiply-add check must refuse.
float contractedMultiplyAdd(float a, float b, float c) { return a * b + c; }

void contractedMultiplyAdds(float* out, const float* a, const float* b, int count)
{
    for (int i = 0; i < count; ++i) out[i] += a[i] * b[i];
}
