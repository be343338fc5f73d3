// The matrix dialog's table layout: pipeline columns and the plug-in
// parameter controls with their attributes.
#pragma once

#include <QtGlobal>

namespace matrixdialog
{

// Columns of tableWidgetMatrix.
enum MatrixColumn
{
    ColSource = 0,
    ColGain = 1,
    ColUnit = 2,
    ColMix = 3,
    ColPlot = 4,
    ColBrowse = 5,
    ColProcess = 6,
    MatrixColumns = 7
};

constexpr int MatrixRows = 128;
// Columns of tableWidgetPostProcess before the parameters.
constexpr int ColEnabled = 0;
constexpr int ColTitle = 1;
constexpr int ColPreset = 2;
constexpr int ColFirstParameter = 3;

// One parameter control of a plug-in row; integer controls ignore iDecimals
// and dStep is 1 for them.
struct ParameterSpec
{
    const char *cpAttribute;
    bool bInteger;
    double dMin;
    double dMax;
    double dStep;
    int iDecimals;
    const char *cpSuffix;
    double dInitial;
    const char *cpToolTip;
};

struct PluginSpec
{
    const char *cpType;
    const char *cpTitle;
    const ParameterSpec *pParameters;
    int iParameters;
};

inline constexpr ParameterSpec BauerParameters[] = {
    {"frequency", true, 300, 2000, 1, 0, " Hz", 600, QT_TRANSLATE_NOOP("clDialogMatrix", "Cross-feed frequency")},
    {"level", false, 1.0, 15.0, 0.1, 1, " dB", 3.0, QT_TRANSLATE_NOOP("clDialogMatrix", "Cross-feed level")},
};

inline constexpr ParameterSpec LoudnessParameters[] = {
    {"low_frequency", true, 20, 20000, 1, 0, " Hz", 80, QT_TRANSLATE_NOOP("clDialogMatrix", "Bass corner frequency")},
    {"low_steepness", false, 0, 1, 0.1, 3, "", 0.5, QT_TRANSLATE_NOOP("clDialogMatrix", "Bass steepness")},
    {"low_level", false, -20, 20, 0.1, 1, " dB", 20.0, QT_TRANSLATE_NOOP("clDialogMatrix", "Bass level")},
    {"high_frequency", true, 20, 20000, 1, 0, " Hz", 5000, QT_TRANSLATE_NOOP("clDialogMatrix", "Treble corner frequency")},
    {"high_steepness", false, 0, 1, 0.1, 3, "", 1.0, QT_TRANSLATE_NOOP("clDialogMatrix", "Treble steepness")},
    {"high_level", false, -20, 20, 0.1, 1, " dB", 10.0, QT_TRANSLATE_NOOP("clDialogMatrix", "Treble level")},
    {"range_low", false, -120, 0, 1, 1, "", -60.0, QT_TRANSLATE_NOOP("clDialogMatrix", "Loudness range lower bound")},
    {"range_high", false, -120, 0, 1, 1, "", -20.0, QT_TRANSLATE_NOOP("clDialogMatrix", "Loudness range upper bound")},
};

// Row 0 and row 1 of tableWidgetPostProcess.
inline constexpr PluginSpec Plugins[] = {
    {"bauer", "Bauer cross-feed", BauerParameters, 2},
    {"loudness", "Loudness", LoudnessParameters, 8},
};

}  // namespace matrixdialog
