#pragma once
// The main window: a caption, a system menu and a minimize box; its size is the form's.

#include "platform/window/FrameWnd.h"

class CMainFrame : public CFrameWnd {
protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
