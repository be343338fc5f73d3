// DSP_LEVEL_DECLARE for the kernels headers, which the level bodies include:
// without the dispatch of platform/ProcessorLevel.h and its standard headers,
// each level's compilation parses only what its body needs.
#pragma once

// Declares the same functions in each level's namespace.
#define DSP_LEVEL_DECLARE(...)                 \
    namespace dsp_level_baseline { __VA_ARGS__ } \
    namespace dsp_level_avx { __VA_ARGS__ }      \
    namespace dsp_level_avx2 { __VA_ARGS__ }     \
    namespace dsp_level_avx512 { __VA_ARGS__ }
