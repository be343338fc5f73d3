// Element-wise arithmetic, clipping, fills, copies and sums of products.
// The loops run per processor level (clDSPOp_Arith_body.h); fills to zero,
// copies and moves use the C library's, which picks its own per processor.

#include <cstring>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_Arith_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

// One past the last element of a ranged fill; lStart when nothing is filled.
int32_t FillEnd(int32_t lStart, int32_t lFillCount, int32_t lCount)
{
    // Returning lStart makes the lEnd > lStart test in the ranged Set() overloads fail, so they
    // neither offset the pointer nor call the kernel. With lStart = 12 and lCount = 12 the range
    // begins just past the vector and nothing is written.
    if (lFillCount <= 0 || lStart >= lCount)
        return lStart;
    // The sum is formed in 64 bits because two valid int32_t values can exceed the 32-bit range:
    // 2000000000 + 500000000 = 2500000000 is above 2147483647, and signed overflow would be
    // undefined.
    const int64_t llEnd = static_cast<int64_t>(lStart) + lFillCount;
    // Cuts the range at the end of the vector. With lStart = 10, lFillCount = 5 and lCount = 12,
    // llEnd is 15 and the result is 12, so two elements are filled. The narrowing cast is lossless
    // because it is reached only when llEnd is below lCount.
    return llEnd < lCount ? static_cast<int32_t>(llEnd) : lCount;
}

}  // namespace

// ---- Add -------------------------------------------------------------------

void clDSPOp::Add(CplxD *spDst, const CplxD *spA, const CplxD *spB, int32_t lCount)
{
    // The same guard stands before the kernel calls throughout, so kernels may rely on at least
    // one element. A zero or negative count leaves the destination untouched and the pointers
    // unread. The if has no braces, so DSP_LEVEL_CALL has to remain a single statement.
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, spDst, spA, spB, lCount);
}

void clDSPOp::Add(CplxF *spDst, const CplxF *spA, const CplxF *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, spDst, spA, spB, lCount);
}

void clDSPOp::Add(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, dpDst, dpA, dpB, lCount);
}

void clDSPOp::Add(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, fpDst, fpA, fpB, lCount);
}

// The in-place form hands spVect to the three-operand kernel twice, as destination and as first
// operand. ArithVV therefore has to keep working when its destination is exactly one of its
// inputs; a kernel that wrote an element before reading it would break the in-place overloads.
void clDSPOp::Add(CplxD *spVect, const CplxD *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, spVect, spVect, spSrc, lCount);
}

void clDSPOp::Add(CplxF *spVect, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, spVect, spVect, spSrc, lCount);
}

void clDSPOp::Add(double *dpVect, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, dpVect, dpVect, dpSrc, lCount);
}

void clDSPOp::Add(float *fpVect, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Add>, fpVect, fpVect, fpSrc, lCount);
}

// Vector-with-scalar work goes to ArithVS, which takes the second operand by value where ArithVV
// takes a pointer. The operation is a template argument, so it is fixed at compile time and only
// the processor level is left to choose.
void clDSPOp::Add(CplxD *spVect, CplxD sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Add>, spVect, spVect, sX, lCount);
}

void clDSPOp::Add(CplxF *spVect, CplxF sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Add>, spVect, spVect, sX, lCount);
}

// An integer literal 0 for dX converts equally well to a null const double * and to a double,
// which makes the call ambiguous with the vector overload. Write 0.0 to select this one. The other
// vector and scalar pairs behave the same way.
void clDSPOp::Add(double *dpVect, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Add>, dpVect, dpVect, dX, lCount);
}

void clDSPOp::Add(float *fpVect, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Add>, fpVect, fpVect, fX, lCount);
}

// ---- Sub -------------------------------------------------------------------

void clDSPOp::Sub(CplxD *spDst, const CplxD *spA, const CplxD *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, spDst, spA, spB, lCount);
}

void clDSPOp::Sub(CplxF *spDst, const CplxF *spA, const CplxF *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, spDst, spA, spB, lCount);
}

void clDSPOp::Sub(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, dpDst, dpA, dpB, lCount);
}

void clDSPOp::Sub(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, fpDst, fpA, fpB, lCount);
}

void clDSPOp::Sub(CplxD *spVect, const CplxD *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, spVect, spVect, spSrc, lCount);
}

void clDSPOp::Sub(CplxF *spVect, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, spVect, spVect, spSrc, lCount);
}

// The order of the operands matters here, unlike in Add(): dpVect has to stay in the first operand
// slot and dpSrc in the second. An element 5 with a source element 3 becomes 2; swapped, it would
// become -2.
void clDSPOp::Sub(double *dpVect, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, dpVect, dpVect, dpSrc, lCount);
}

void clDSPOp::Sub(float *fpVect, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Sub>, fpVect, fpVect, fpSrc, lCount);
}

void clDSPOp::Sub(CplxD *spVect, CplxD sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Sub>, spVect, spVect, sX, lCount);
}

void clDSPOp::Sub(CplxF *spVect, CplxF sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Sub>, spVect, spVect, sX, lCount);
}

// dX is a copy, so an element of the vector itself may be given. Sub(v, v[0], 3) on {5, 7, 9}
// takes 5 from each element and gives {0, 2, 4}; with a reference, v[0] would already be 0 when
// the later elements are reached.
void clDSPOp::Sub(double *dpVect, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Sub>, dpVect, dpVect, dX, lCount);
}

void clDSPOp::Sub(float *fpVect, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Sub>, fpVect, fpVect, fX, lCount);
}

// ---- Mul -------------------------------------------------------------------

void clDSPOp::Mul(CplxD *spDst, const CplxD *spA, const CplxD *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, spDst, spA, spB, lCount);
}

void clDSPOp::Mul(CplxF *spDst, const CplxF *spA, const CplxF *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, spDst, spA, spB, lCount);
}

void clDSPOp::Mul(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, dpDst, dpA, dpB, lCount);
}

void clDSPOp::Mul(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, fpDst, fpA, fpB, lCount);
}

void clDSPOp::Mul(CplxD *spVect, const CplxD *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, spVect, spVect, spSrc, lCount);
}

// A complex vector times a real one has a kernel of its own, since the ArithVV calls in this file
// give both operands the same element type. MulReal works in place only: it gets no separate
// destination.
void clDSPOp::Mul(CplxD *spVect, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulReal, spVect, dpSrc, lCount);
}

void clDSPOp::Mul(CplxF *spVect, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, spVect, spVect, spSrc, lCount);
}

void clDSPOp::Mul(CplxF *spVect, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulReal, spVect, fpSrc, lCount);
}

void clDSPOp::Mul(double *dpVect, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, dpVect, dpVect, dpSrc, lCount);
}

void clDSPOp::Mul(float *fpVect, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Mul>, fpVect, fpVect, fpSrc, lCount);
}

// The two Mul() overloads with a separate destination and a scalar are the only ones here that
// call ArithVS with a source other than the destination. The source is const, so it survives
// unless the caller passes the same vector for both.
void clDSPOp::Mul(double *dpDst, const double *dpSrc, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Mul>, dpDst, dpSrc, dX, lCount);
}

void clDSPOp::Mul(float *fpDst, const float *fpSrc, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Mul>, fpDst, fpSrc, fX, lCount);
}

void clDSPOp::Mul(CplxD *spVect, CplxD sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Mul>, spVect, spVect, sX, lCount);
}

// Uses the same kernel name as the overload with a real vector; the compiler tells them apart by
// the second argument, a value here and a pointer there. Both forms of MulReal must exist at every
// processor level.
void clDSPOp::Mul(CplxD *spVect, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulReal, spVect, dX, lCount);
}

void clDSPOp::Mul(CplxF *spVect, CplxF sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Mul>, spVect, spVect, sX, lCount);
}

void clDSPOp::Mul(CplxF *spVect, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulReal, spVect, fX, lCount);
}

void clDSPOp::Mul(double *dpVect, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Mul>, dpVect, dpVect, dX, lCount);
}

void clDSPOp::Mul(float *fpVect, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Mul>, fpVect, fpVect, fX, lCount);
}

// ---- MulC, Mul2 ------------------------------------------------------------

void clDSPOp::MulC(CplxD *spDst, const CplxD *spA, const CplxD *spB, int32_t lCount)
{
    // MulC() is offered for the complex types only and takes the same ArithVV route as Mul();
    // nothing but the template argument differs. Its signatures match those of the complex Mul(),
    // so mixing up the two names still compiles.
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::MulC>, spDst, spA, spB, lCount);
}

void clDSPOp::MulC(CplxF *spDst, const CplxF *spA, const CplxF *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::MulC>, spDst, spA, spB, lCount);
}

void clDSPOp::MulC(CplxD *spVect, const CplxD *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::MulC>, spVect, spVect, spSrc, lCount);
}

void clDSPOp::MulC(CplxF *spVect, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::MulC>, spVect, spVect, spSrc, lCount);
}

// Two vectors and the one dpSrc they share go to a single kernel call, so one pass over dpSrc can
// serve both. All five pointers must cover lCount elements.
void clDSPOp::Mul2(double *dpDstA, double *dpDstB, const double *dpA, const double *dpB,
                   const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Mul2, dpDstA, dpDstB, dpA, dpB, dpSrc, lCount);
}

void clDSPOp::Mul2(float *fpDstA, float *fpDstB, const float *fpA, const float *fpB,
                   const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Mul2, fpDstA, fpDstB, fpA, fpB, fpSrc, lCount);
}

// Passes dpA and dpB both as destinations and as inputs, in matching positions. Crossing them
// would write the result for one vector into the other.
void clDSPOp::Mul2(double *dpA, double *dpB, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Mul2, dpA, dpB, dpA, dpB, dpSrc, lCount);
}

void clDSPOp::Mul2(float *fpA, float *fpB, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Mul2, fpA, fpB, fpA, fpB, fpSrc, lCount);
}

// ---- Div -------------------------------------------------------------------

void clDSPOp::Div(CplxD *spDst, const CplxD *spA, const CplxD *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, spDst, spA, spB, lCount);
}

void clDSPOp::Div(CplxF *spDst, const CplxF *spA, const CplxF *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, spDst, spA, spB, lCount);
}

// Divisors are not tested for zero here; such elements reach the kernel like any others. A caller
// that needs a particular result for them has to deal with them before or after the call.
void clDSPOp::Div(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, dpDst, dpA, dpB, lCount);
}

void clDSPOp::Div(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, fpDst, fpA, fpB, lCount);
}

void clDSPOp::Div(CplxD *spVect, const CplxD *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, spVect, spVect, spSrc, lCount);
}

void clDSPOp::Div(CplxF *spVect, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, spVect, spVect, spSrc, lCount);
}

void clDSPOp::Div(double *dpVect, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, dpVect, dpVect, dpSrc, lCount);
}

void clDSPOp::Div(float *fpVect, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVV<clArithOp::Div>, fpVect, fpVect, fpSrc, lCount);
}

void clDSPOp::Div(CplxD *spVect, CplxD sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Div>, spVect, spVect, sX, lCount);
}

void clDSPOp::Div(CplxF *spVect, CplxF sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Div>, spVect, spVect, sX, lCount);
}

// The divisor goes to the kernel as it is, not as a reciprocal. Replacing this with Mul() by 1 /
// dX would round twice and change results: in double, 49 * (1.0 / 49) comes out just below 1,
// while 49 / 49 is exactly 1.
void clDSPOp::Div(double *dpVect, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Div>, dpVect, dpVect, dX, lCount);
}

void clDSPOp::Div(float *fpVect, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ArithVS<clArithOp::Div>, fpVect, fpVect, fX, lCount);
}

// ---- Div1, MulAdd, MulAcc --------------------------------------------------

void clDSPOp::Div1(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Recip, dpDst, dpSrc, lCount);
}

void clDSPOp::Div1(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Recip, fpDst, fpSrc, lCount);
}

// Runs the two-vector kernel with dpVect as both source and destination, so Recip has to accept
// identical pointers. Elements equal to zero are not filtered out beforehand.
void clDSPOp::Div1(double *dpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Recip, dpVect, dpVect, lCount);
}

void clDSPOp::Div1(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Recip, fpVect, fpVect, lCount);
}

// This signature is the same as that of the AddMul() overload with a source vector and one scalar,
// and of Mul() with a separate destination. Calling the wrong one compiles without a warning but
// runs a different kernel, so check the name when editing callers.
void clDSPOp::MulAdd(double *dpVect, const double *dpSrc, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAddAcc, dpVect, dpSrc, dX, lCount);
}

void clDSPOp::MulAdd(float *fpVect, const float *fpSrc, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAddAcc, fpVect, fpSrc, fX, lCount);
}

// The extra scalar selects a different kernel from the overload above: MulAddAffine gets a pure
// destination and a const source, whereas MulAddAcc gets dpVect as its only writable vector.
void clDSPOp::MulAdd(double *dpDst, const double *dpSrc, double dX, double dZ, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAddAffine, dpDst, dpSrc, dX, dZ, lCount);
}

void clDSPOp::MulAdd(float *fpDst, const float *fpSrc, float fX, float fZ, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAddAffine, fpDst, fpSrc, fX, fZ, lCount);
}

// Differs from the first MulAdd() form only in the type of the second argument, a scalar instead
// of a pointer. Integer 0 for dX is therefore ambiguous and has to be written as 0.0.
void clDSPOp::MulAdd(double *dpVect, double dX, double dZ, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAddAffine, dpVect, dpVect, dX, dZ, lCount);
}

void clDSPOp::MulAdd(float *fpVect, float fX, float fZ, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAddAffine, fpVect, fpVect, fX, fZ, lCount);
}

void clDSPOp::MulAcc(CplxD *spDst, const CplxD *spA, const CplxD *spB, int32_t lCount)
{
    // The kernel shares its name and parameter list with this method. A plain call to MulAcc()
    // here would find the member itself and recurse without end, so the call has to go through the
    // macro. The same holds for other methods named like their kernels, such as Abs() and Sqrt().
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAcc, spDst, spA, spB, lCount);
}

void clDSPOp::MulAcc(CplxF *spDst, const CplxF *spA, const CplxF *spB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(MulAcc, spDst, spA, spB, lCount);
}

// ---- Sums of products ------------------------------------------------------

double clDSPOp::DotProduct(const double *dpA, const double *dpB, int32_t lCount)
{
    // An empty sum is 0, so callers need no special case for empty vectors. The early return also
    // keeps the kernel from seeing a count below one.
    if (lCount <= 0)
        return 0;
    return DSP_LEVEL_CALL(Dot, dpA, dpB, lCount);
}

// The sum is returned in single precision. Floating-point addition depends on its order: 1e8f +
// 1.0f - 1e8f gives 0 from left to right, but 1 if the large terms cancel first. Kernels of
// different processor levels may group terms differently, so compare results with a tolerance.
float clDSPOp::DotProduct(const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    return DSP_LEVEL_CALL(Dot, fpA, fpB, lCount);
}

// Both pointers are handed on unchanged; the reversal is entirely the work of the DotReverse
// kernel. Nothing is moved to the end of a vector here, so callers must not expect this method to
// adjust their pointers.
double clDSPOp::DotProductReverse(const double *dpA, const double *dpB, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    return DSP_LEVEL_CALL(DotReverse, dpA, dpB, lCount);
}

float clDSPOp::DotProductReverse(const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    return DSP_LEVEL_CALL(DotReverse, fpA, fpB, lCount);
}

// Calls the same Dot kernel with the same arguments as DotProduct(), so the two are
// interchangeable for real vectors. A change to Dot changes both.
double clDSPOp::InnerProduct(const double *dpA, const double *dpB, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    return DSP_LEVEL_CALL(Dot, dpA, dpB, lCount);
}

float clDSPOp::InnerProduct(const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    return DSP_LEVEL_CALL(Dot, fpA, fpB, lCount);
}

// ---- AddMul, Abs, Sqrt -----------------------------------------------------

void clDSPOp::AddMul(double *dpVect, const double *dpSrc, double dX, int32_t lCount)
{
    // Not a synonym of MulAdd(): it has a kernel of its own although the parameter types are
    // identical. The order of the words in the name is the only thing at the call site that tells
    // them apart.
    if (lCount > 0)
        DSP_LEVEL_CALL(AddMulVV, dpVect, dpSrc, dX, lCount);
}

void clDSPOp::AddMul(float *fpVect, const float *fpSrc, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(AddMulVV, fpVect, fpSrc, fX, lCount);
}

// dA and dB are handed on in the order given. They have the same type, so exchanging them at a
// call site goes unnoticed by the compiler.
void clDSPOp::AddMul(double *dpDst, const double *dpSrc, double dA, double dB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(AddMulVS, dpDst, dpSrc, dA, dB, lCount);
}

void clDSPOp::AddMul(float *fpDst, const float *fpSrc, float fA, float fB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(AddMulVS, fpDst, fpSrc, fA, fB, lCount);
}

void clDSPOp::AddMul(double *dpVect, double dA, double dB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(AddMulVS, dpVect, dpVect, dA, dB, lCount);
}

void clDSPOp::AddMul(float *fpVect, float fA, float fB, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(AddMulVS, fpVect, fpVect, fA, fB, lCount);
}

void clDSPOp::Abs(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Abs, dpDst, dpSrc, lCount);
}

void clDSPOp::Abs(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Abs, fpDst, fpSrc, lCount);
}

// Shares the two-pointer kernel with the overload that has a separate destination, so a change to
// Abs has to hold for identical as well as distinct vectors.
void clDSPOp::Abs(double *dpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Abs, dpVect, dpVect, lCount);
}

void clDSPOp::Abs(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Abs, fpVect, fpVect, lCount);
}

// Negative elements are not checked or replaced before the kernel runs. Callers whose data can dip
// below zero, for instance through rounding, have to decide themselves how to treat them.
void clDSPOp::Sqrt(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Sqrt, dpDst, dpSrc, lCount);
}

void clDSPOp::Sqrt(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Sqrt, fpDst, fpSrc, lCount);
}

void clDSPOp::Sqrt(double *dpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Sqrt, dpVect, dpVect, lCount);
}

void clDSPOp::Sqrt(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Sqrt, fpVect, fpVect, lCount);
}

// ---- Zero, Set, Copy, Move -------------------------------------------------

void clDSPOp::Zero(CplxD *spVect, int32_t lCount)
{
    // The count is tested before the cast because a negative value would turn into a huge size_t
    // and overwrite memory far past the vector. The cast to void * tells the compiler that raw
    // bytes of a class type are written on purpose; CplxD has to stay a type for which all-zero
    // bytes mean zero.
    if (lCount > 0)
        std::memset(static_cast<void *>(spVect), 0, sizeof(*spVect) * static_cast<size_t>(lCount));
}

void clDSPOp::Zero(CplxF *spVect, int32_t lCount)
{
    if (lCount > 0)
        std::memset(static_cast<void *>(spVect), 0, sizeof(*spVect) * static_cast<size_t>(lCount));
}

void clDSPOp::Zero(long double *ldpVect, int32_t lCount)
{
    if (lCount > 0)
        std::memset(static_cast<void *>(ldpVect), 0, sizeof(*ldpVect) * static_cast<size_t>(lCount));
}

void clDSPOp::Zero(double *dpVect, int32_t lCount)
{
    // The size is computed in size_t, not int32_t: 300000000 doubles of 8 bytes need 2400000000
    // bytes, more than an int32_t can hold. All-zero bytes are +0.0 in IEEE format, which is why
    // memset can stand in for a fill loop.
    if (lCount > 0)
        std::memset(static_cast<void *>(dpVect), 0, sizeof(*dpVect) * static_cast<size_t>(lCount));
}

void clDSPOp::Zero(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        std::memset(static_cast<void *>(fpVect), 0, sizeof(*fpVect) * static_cast<size_t>(lCount));
}

// lCount is the length of the whole vector here, while lFillCount is the number of elements to
// write; in the three-argument overloads lCount is the number written. Elements outside the range
// keep their values. Only the upper end is limited, so lStart must not be negative.
void clDSPOp::Set(CplxD *spVect, CplxD sX, int32_t lStart, int32_t lFillCount, int32_t lCount)
{
    const int32_t lEnd = FillEnd(lStart, lFillCount, lCount);
    if (lEnd > lStart)
        DSP_LEVEL_CALL(Fill, spVect + lStart, sX, lEnd - lStart);
}

void clDSPOp::Set(CplxF *spVect, CplxF sX, int32_t lStart, int32_t lFillCount, int32_t lCount)
{
    const int32_t lEnd = FillEnd(lStart, lFillCount, lCount);
    if (lEnd > lStart)
        DSP_LEVEL_CALL(Fill, spVect + lStart, sX, lEnd - lStart);
}

void clDSPOp::Set(double *dpVect, double dX, int32_t lStart, int32_t lFillCount, int32_t lCount)
{
    const int32_t lEnd = FillEnd(lStart, lFillCount, lCount);
    // The kernel gets the address of the first element to fill and the length of the clipped
    // range, not lFillCount. For lStart = 10, lFillCount = 5 and lCount = 12 that is dpVect + 10
    // and 2.
    if (lEnd > lStart)
        DSP_LEVEL_CALL(Fill, dpVect + lStart, dX, lEnd - lStart);
}

void clDSPOp::Set(float *fpVect, float fX, int32_t lStart, int32_t lFillCount, int32_t lCount)
{
    const int32_t lEnd = FillEnd(lStart, lFillCount, lCount);
    if (lEnd > lStart)
        DSP_LEVEL_CALL(Fill, fpVect + lStart, fX, lEnd - lStart);
}

void clDSPOp::Set(CplxD *spVect, CplxD sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Fill, spVect, sX, lCount);
}

void clDSPOp::Set(CplxF *spVect, CplxF sX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Fill, spVect, sX, lCount);
}

// long double has this fill of a whole vector but no ranged form in this group. A value of zero
// still goes through Fill; Zero() is the path that uses memset.
void clDSPOp::Set(long double *ldpVect, long double ldX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Fill, ldpVect, ldX, lCount);
}

void clDSPOp::Set(double *dpVect, double dX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Fill, dpVect, dX, lCount);
}

void clDSPOp::Set(float *fpVect, float fX, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Fill, fpVect, fX, lCount);
}

// Both destinations come before the source. There is no test for identical pointers as in the
// copies with one destination, so a destination equal to dpSrc goes straight to the Copy2 kernel.
void clDSPOp::Copy(double *dpDst1, double *dpDst2, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Copy2, dpDst1, dpDst2, dpSrc, lCount);
}

void clDSPOp::Copy(float *fpDst1, float *fpDst2, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Copy2, fpDst1, fpDst2, fpSrc, lCount);
}

void clDSPOp::Copy(CplxD *spDst, const CplxD *spSrc, int32_t lCount)
{
    // memcpy is undefined for overlapping ranges, and a vector copied onto itself overlaps fully,
    // so that case is skipped; the data is already in place. Partial overlap is not detected: use
    // Move() for it.
    if (lCount > 0 && spDst != spSrc)
        std::memcpy(static_cast<void *>(spDst), spSrc, sizeof(*spSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Copy(CplxF *spDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0 && spDst != spSrc)
        std::memcpy(static_cast<void *>(spDst), spSrc, sizeof(*spSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Copy(long double *ldpDst, const long double *ldpSrc, int32_t lCount)
{
    if (lCount > 0 && ldpDst != ldpSrc)
        std::memcpy(static_cast<void *>(ldpDst), ldpSrc, sizeof(*ldpSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Copy(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0 && dpDst != dpSrc)
        std::memcpy(static_cast<void *>(dpDst), dpSrc, sizeof(*dpSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Copy(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0 && fpDst != fpSrc)
        std::memcpy(static_cast<void *>(fpDst), fpSrc, sizeof(*fpSrc) * static_cast<size_t>(lCount));
}

// memmove copies as if through a temporary buffer, so the ranges may overlap in either direction.
// Shifting a vector down by three with Move(v, v + 3, n - 3) works, where Copy() would be
// undefined. Identical pointers need no test either.
void clDSPOp::Move(CplxD *spDst, const CplxD *spSrc, int32_t lCount)
{
    if (lCount > 0)
        std::memmove(static_cast<void *>(spDst), spSrc, sizeof(*spSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Move(CplxF *spDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount > 0)
        std::memmove(static_cast<void *>(spDst), spSrc, sizeof(*spSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Move(long double *ldpDst, const long double *ldpSrc, int32_t lCount)
{
    if (lCount > 0)
        std::memmove(static_cast<void *>(ldpDst), ldpSrc, sizeof(*ldpSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Move(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        std::memmove(static_cast<void *>(dpDst), dpSrc, sizeof(*dpSrc) * static_cast<size_t>(lCount));
}

void clDSPOp::Move(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        std::memmove(static_cast<void *>(fpDst), fpSrc, sizeof(*fpSrc) * static_cast<size_t>(lCount));
}

// ---- Clip, ClipZero, ClipUnit ----------------------------------------------

void clDSPOp::Clip(double *dpDst, const double *dpSrc, double dMin, double dMax, int32_t lCount)
{
    // The limits are passed on as given, lower one first, with no check that dMin is not above
    // dMax. Keeping them in order is up to the caller.
    if (lCount > 0)
        DSP_LEVEL_CALL(Clip, dpDst, dpSrc, dMin, dMax, lCount);
}

void clDSPOp::Clip(float *fpDst, const float *fpSrc, float fMin, float fMax, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Clip, fpDst, fpSrc, fMin, fMax, lCount);
}

// Unlike the in-place forms of Abs() and Sqrt(), this one calls a kernel overload with a single
// vector pointer instead of passing dpVect twice. A change to the clipping rule therefore has to
// be made in both forms of Clip.
void clDSPOp::Clip(double *dpVect, double dMin, double dMax, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Clip, dpVect, dMin, dMax, lCount);
}

void clDSPOp::Clip(float *fpVect, float fMin, float fMax, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(Clip, fpVect, fMin, fMax, lCount);
}

// With one limit the call goes to ClipUpper, which receives no lower bound. Compared with the
// in-place two-limit form, only the second argument differs in type, so Clip(v, 0, 1, n) is
// ambiguous, while Clip(v, 0.0, 1.0, n) selects the two-limit form.
void clDSPOp::Clip(double *dpDst, const double *dpSrc, double dMax, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipUpper, dpDst, dpSrc, dMax, lCount);
}

void clDSPOp::Clip(float *fpDst, const float *fpSrc, float fMax, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipUpper, fpDst, fpSrc, fMax, lCount);
}

void clDSPOp::Clip(double *dpVect, double dMax, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipUpper, dpVect, dMax, lCount);
}

void clDSPOp::Clip(float *fpVect, float fMax, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipUpper, fpVect, fMax, lCount);
}

void clDSPOp::ClipZero(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipZero, dpDst, dpSrc, lCount);
}

void clDSPOp::ClipZero(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipZero, fpDst, fpSrc, lCount);
}

// Uses the single-pointer overload of the ClipZero kernel, as the other in-place clipping methods
// do with theirs. The separate-destination and in-place kernels have to give the same values.
void clDSPOp::ClipZero(double *dpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipZero, dpVect, lCount);
}

void clDSPOp::ClipZero(float *fpVect, int32_t lCount)
{
    if (lCount > 0)
        DSP_LEVEL_CALL(ClipZero, fpVect, lCount);
}

int32_t clDSPOp::ClipUnit(double *dpDst, const double *dpSrc, int32_t lCount)
{
    // The kernel's result is returned unchanged, and an empty vector gives 0. DSP_LEVEL_CALL
    // stands inside a conditional expression here, so it must expand to an expression with a
    // value; a do-while wrapper or a block would not compile.
    return lCount > 0 ? DSP_LEVEL_CALL(ClipUnit, dpDst, dpSrc, lCount) : 0;
}

int32_t clDSPOp::ClipUnit(float *fpDst, const float *fpSrc, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(ClipUnit, fpDst, fpSrc, lCount) : 0;
}

int32_t clDSPOp::ClipUnit(double *dpVect, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(ClipUnit, dpVect, lCount) : 0;
}

// The vector is overwritten while the result is being formed, so a caller that needs the unclipped
// samples afterwards has to use the overload with a separate destination.
int32_t clDSPOp::ClipUnit(float *fpVect, int32_t lCount)
{
    return lCount > 0 ? DSP_LEVEL_CALL(ClipUnit, fpVect, lCount) : 0;
}
