#pragma once
// The About box, from its template.

#include "platform/window/Dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
