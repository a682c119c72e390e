#pragma once
// Builds the widgets of a template's controls inside a dialog's widget.

#include "platform/window/DialogTemplate.h"

#include <vector>

class QWidget;

// One widget per control, in template order, placed in pixels of `units`, with the tab order
// of the template. Check boxes and push buttons are WrappingButtons (push-like check boxes
// checkable), statics QLabels, group boxes QGroupBoxes that take no clicks, trackbars
// TrackBars, icons QLabels showing the application icon.
std::vector<QWidget*> CreateDialogControls(const DialogTemplate& dialog, QWidget* parent, DialogBaseUnits units);

// The text alignment a control's styles give it.
Qt::Alignment ControlAlignment(const ControlTemplate& control);
