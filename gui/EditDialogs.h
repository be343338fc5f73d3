// The settings editing dialogs of the menu (DSD source settings, convolution,
// pipeline, channel balance), as the window asks for them: a maker builds
// its dialog with the given parent over the element it edits and fills it
// (realize); the dialog writes its controls back into that element only when
// it is accepted, from its button box's accepted() connected after the
// form's accept(), so that the window's reaction to the dialog's own
// accepted() (stopping playback) comes first. A dialog class plugs in by
// setting its maker; while a maker is empty its menu entry runs as if the
// dialog had been cancelled.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QWidget;
class clXmlElement;

struct EditDialogMakers
{
    using Maker = std::function<std::unique_ptr<QDialog>(QWidget *pParent, clXmlElement &Element)>;

    Maker fnDSD;          // over the settings document's root
    Maker fnConvolution;  // over the "convolution" element
    Maker fnMatrix;       // over the "engine" element, whose "matrix" child exists;
                          // the engine for its plots is pTarvanelEngine (may be null)
    Maker fnBalance;      // over the "speakers" element
};

// The makers the window uses; process-wide, empty until a dialog plugs in.
extern EditDialogMakers EditDialogs;
