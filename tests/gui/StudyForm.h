#pragma once
// The study's form as the program builds it: the main frame with its accelerators and the view,
// whose initial update has run.

#include "platform/window/FrameWnd.h"
#include "study/SonivexView.h"

#include <memory>

inline void OpenStudyForm(std::unique_ptr<CFrameWnd>& frame, std::unique_ptr<CSonivexView>& view) {
    frame = std::make_unique<CFrameWnd>();
    frame->Create("Sonivex", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | FWS_ADDTOTITLE);
    frame->LoadAccelTable(128);
    view = std::make_unique<CSonivexView>();
    view->Create(frame.get());
    frame->SetActiveView(view.get());
    view->OnInitialUpdate();
    frame->ShowWindow(SW_SHOW);
}
