/*
 * Looks up a document type's strings and makes, reuses and destroys the document, frame and view
 * that CSingleDocTemplate owns. OpenDocumentFile drives it: the first call builds all three, later
 * calls keep them and only prepare the document again before repeating the initial update. Closing
 * destroys view and frame but parks the document, which is freed by the next OpenDocumentFile or
 * by DestroyAll.
 */
#include "platform/window/DocTemplate.h"

#include "platform/window/Document.h"
#include "platform/window/FormView.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/Resources.h"
#include "platform/window/WinApp.h"

#include <QCoreApplication>

#include <sstream>
#include <vector>

CDocTemplate::CDocTemplate(UINT resourceId) : m_nIDResource(resourceId) {}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    out.clear();
    const std::optional<std::string> text = LoadResourceString(m_nIDResource);
    if (!text) return FALSE;
    std::istringstream fields(*text);
    std::string field;
    // The index is the field's line number. An empty field between two newlines is found and
    // returns TRUE, which is why GetDefaultTitle also tests for an empty title.
    for (int i = 0; std::getline(fields, field, '\n'); ++i) {
        if (i == index) {
            out = field;
            return TRUE;
        }
    }
    return FALSE;
}

std::string CDocTemplate::GetDefaultTitle() const {
    std::string title;
    if (!GetDocString(title, docName) || title.empty())
        title = QCoreApplication::translate("CDocTemplate", "Untitled").toStdString();
    return title;
}

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, DocFactory document, FrameFactory frame, ViewFactory view)
    : CDocTemplate(resourceId),
      m_newDocument(std::move(document)),
      m_newFrame(std::move(frame)),
      m_newView(std::move(view)) {}

CSingleDocTemplate::~CSingleDocTemplate() { DestroyAll(); }

void CSingleDocTemplate::DestroyAll() {
    m_pView.reset();
    m_pFrame.reset();
    m_pDocument.reset();
    m_pClosedDocument.reset();
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* pathOrNull) {
    m_pClosedDocument.reset();
    if (m_pDocument) {
        if (!m_pDocument->SaveModified()) return nullptr;
        // Failure here keeps the existing document, frame and view, whereas a failed first opening
        // destroys all three.
        if (!PrepareDocument(pathOrNull)) return nullptr;
        InitialUpdateFrame();
        return m_pDocument.get();
    }
    if (!CreateDocumentAndFrame() || !PrepareDocument(pathOrNull)) {
        DestroyAll();
        return nullptr;
    }
    CWinApp* app = AfxGetApp();
    // Set after the steps that can fail, so DestroyAll above cannot leave the application pointing
    // at a dead frame.
    if (app && !app->m_pMainWnd) app->m_pMainWnd = m_pFrame.get();
    InitialUpdateFrame();
    // Null if the initial update closed the document, because CloseDocumentFrames moves it out of
    // m_pDocument.
    return m_pDocument.get();
}

bool CSingleDocTemplate::CreateDocumentAndFrame() {
    // Calling an empty std::function would throw, so a missing factory counts as a failed
    // creation.
    m_pDocument = m_newDocument ? m_newDocument() : nullptr;
    m_pFrame = m_newFrame ? m_newFrame() : nullptr;
    m_pView = m_newView ? m_newView() : nullptr;
    if (!m_pDocument || !m_pFrame || !m_pView) return false;
    m_pDocument->m_pDocTemplate = this;
    if (!m_pFrame->LoadFrame(GetResourceId()) || !m_pView->Create(m_pFrame.get())) return false;
    // Has to precede PrepareDocument: SetTitle reaches the frame's caption through the document's
    // views.
    m_pDocument->AddView(m_pView.get());
    return true;
}

bool CSingleDocTemplate::PrepareDocument(const char* pathOrNull) {
    if (!pathOrNull) {
        m_pDocument->SetTitle(GetDefaultTitle());
        return m_pDocument->OnNewDocument() != FALSE;
    }
    // Path and title change after a successful open, so a refused file leaves both as they were.
    if (!m_pDocument->OnOpenDocument(pathOrNull)) return false;
    m_pDocument->SetPathName(pathOrNull);
    return true;
}

void CSingleDocTemplate::InitialUpdateFrame() {
    if (!m_pFrame->GetActiveView()) m_pFrame->SetActiveView(m_pView.get());
    m_pView->OnInitialUpdate();
    // The view's update may have ended the program's windows already.
    if (m_pFrame) m_pFrame->OnUpdateFrameTitle();
}

void CSingleDocTemplate::CloseDocumentFrames(CDocument* document) {
    // Also ignores a second close of the same document, since m_pDocument is null by then.
    if (document != m_pDocument.get()) return;
    m_pView.reset();
    m_pFrame.reset();
    m_pClosedDocument = std::move(m_pDocument);
}
