#include "app/SonivexDoc.h"

#include "study/SonivexView.h"

BOOL CSonivexDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

bool CSonivexDoc::OfferUnsavedAnswers() {
    POSITION position = GetFirstViewPosition();
    while (position != 0) {
        auto* view = dynamic_cast<CSonivexView*>(GetNextView(position));
        if (view != nullptr && !view->m_bSaved && view->SaveProtocol() == SaveResult::Failed) return false;
    }
    return true;
}

// A failed save keeps the program open (the frame shows the window again) so that the
// participant can try another place; a cancelled dialog lets the close go on.
void CSonivexDoc::OnCloseDocument() {
    if (!OfferUnsavedAnswers()) return;
    CDocument::OnCloseDocument();
}

// A new study or an opened file would start afresh: unsaved answers are offered first, and a
// failed save keeps the study as it is.
BOOL CSonivexDoc::SaveModified() { return OfferUnsavedAnswers() ? TRUE : FALSE; }
