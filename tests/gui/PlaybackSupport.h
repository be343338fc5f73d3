// Helpers of the playback tests: tones made by sox, the window shown and
// active, clicks on its tool buttons and keys pressed in it.
#pragma once

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "gui/clMainWindow.h"
#include "tests/gui/FrontPanelSupport.h"

// A sine tone of dSeconds at uRate, stereo 16-bit, written by sox to
// strFolder/cpName; the file's path.
inline std::string soxTone(const QString &strFolder, const char *cpName, double dSeconds, uint32_t uRate = 44100)
{
    const std::string strPath = strFolder.toStdString() + "/" + cpName;
    const std::string strCommand = "sox -D -R -n -r " + std::to_string(uRate) + " -c 2 -b 16 '" + strPath +
                                   "' synth " + std::to_string(dSeconds) + " sine 440 gain -6";
    EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    return strPath;
}

// Shows the window and makes it the active one, as a user finds it.
inline void showActive(QWidget &Window)
{
    Window.show();
    QApplication::setActiveWindow(&Window);
    if (!QTest::qWaitForWindowActive(&Window))
        ADD_FAILURE() << "the window did not become active";
}

// A mouse click on the tool button of the action named cpText.
inline void clickTool(clMainWindow &W, const char *cpText)
{
    QAction *pAction = clMainWindowTestPeer(W).Action(cpText);
    ASSERT_NE(pAction, nullptr) << cpText;
    QWidget *pButton = W.toolBar->widgetForAction(pAction);
    ASSERT_NE(pButton, nullptr) << cpText;
    QTest::mouseClick(pButton, Qt::LeftButton);
}

// A key pressed where the keyboard focus is, else in the window.
inline void pressKey(clMainWindow &W, Qt::Key eKey)
{
    QWidget *pFocus = QApplication::focusWidget();
    QTest::keyClick(pFocus != nullptr ? pFocus : &W, eKey);
}

// The centre of the slider's handle, where a user grabs it.
inline QPoint sliderHandleCentre(const QSlider *pSlider)
{
    QStyleOptionSlider Option;
    Option.initFrom(pSlider);
    Option.orientation = pSlider->orientation();
    Option.minimum = pSlider->minimum();
    Option.maximum = pSlider->maximum();
    Option.sliderPosition = pSlider->value();
    return pSlider->style()
        ->subControlRect(QStyle::CC_Slider, &Option, QStyle::SC_SliderHandle, pSlider)
        .center();
}
