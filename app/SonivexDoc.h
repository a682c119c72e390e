#pragma once
// The document holds no data: it offers unsaved answers for saving before they could be lost.

#include "platform/window/Document.h"

class CSonivexDoc : public CDocument {
public:
    BOOL OnNewDocument() override;
    void OnCloseDocument() override;
    BOOL SaveModified() override;

private:
    // Offers each view's unsaved answers for saving; FALSE when a save was tried and failed.
    bool OfferUnsavedAnswers();
};
