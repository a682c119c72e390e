/*
 * Keeps a document's title, path and list of views, and passes title changes on to the frames
 * around those views. The views are not owned: each link is held on both sides, in m_views and in
 * the view's m_pDocument, and AddView, RemoveView and the destructor change the two together.
 * Opening a file checks that it could be read but loads nothing. Closing goes through the template
 * when there is one, otherwise straight to the frames.
 */
#include "platform/window/Document.h"

#include <QCoreApplication>

#include "platform/window/DocTemplate.h"
#include "platform/window/FormView.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/MessageBox.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // A view's destructor calls RemoveView through this pointer, so it must not outlive the
    // document.
    for (CFormView* view : m_views) view->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    return TRUE;
}

namespace {

// Why the file `path` cannot be a document; empty when it can. Nothing reads a document's
// file, so it is never opened: opening a FIFO would wait for a writer, a device might act.
std::string WhyNoDocument(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted. An empty path fails
    // here, which is how a null path ends up in the message.
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) return "Not a regular file";
    if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    return {};
}

}  // namespace

BOOL CDocument::OnOpenDocument(const char* path) {
    const std::string name = path ? path : "";
    const std::string reason = WhyNoDocument(name);
    if (!reason.empty()) {
        AfxMessageBox(QCoreApplication::translate("CDocument", "Не удалось открыть файл\n%1\n\n%2")
                          .arg(QString::fromStdString(name), QString::fromStdString(reason))
                          .toStdString());
        return FALSE;
    }
    // Reached after the checks have passed, so a refused file leaves the current contents alone.
    DeleteContents();
    return TRUE;
}

void CDocument::OnCloseDocument() {
    if (m_pDocTemplate) {
        m_pDocTemplate->CloseDocumentFrames(this);
    } else {
        // Frames and views that nobody's template owns: their windows go, their objects stay
        // with whoever made them.
        std::vector<CFrameWnd*> frames;
        // Frames are collected before any is destroyed, because a dying view removes itself from
        // m_views and would upset this loop. The search keeps a frame with two views from being
        // destroyed twice.
        for (CFormView* view : m_views) {
            CFrameWnd* frame = view->GetParentFrame();
            if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
        }
        for (CFrameWnd* frame : frames) frame->DestroyWindow();
    }
    DeleteContents();
}

BOOL CDocument::SaveModified() { return TRUE; }

void CDocument::DeleteContents() {}

BOOL CDocument::OnCmdMsg(UINT) { return FALSE; }

void CDocument::SetTitle(const std::string& utf8) {
    m_strTitle = utf8;
    UpdateFrameCounts();
}

void CDocument::SetPathName(const std::string& utf8) {
    // An empty path clears the path and keeps the title.
    if (utf8.empty()) {
        m_strPathName.clear();
        return;
    }
    const QFileInfo file(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    m_strPathName = file.absoluteFilePath().toStdString();
    SetTitle(file.fileName().toStdString());
}

CDocument::POSITION CDocument::GetFirstViewPosition() const { return m_views.empty() ? 0 : 1; }

CFormView* CDocument::GetNextView(POSITION& pos) const {
    // A position past the end, perhaps left over from before a view was removed, ends the walk
    // like 0 does.
    if (pos == 0 || pos > m_views.size()) {
        pos = 0;
        return nullptr;
    }
    CFormView* view = m_views[pos - 1];
    // With two views, position 1 returns the first and becomes 2; position 2 returns the second
    // and becomes 0.
    pos = pos < m_views.size() ? pos + 1 : 0;
    return view;
}

void CDocument::AddView(CFormView* view) {
    if (!view || view->m_pDocument == this) return;
    // A view belongs to one document at a time, so it leaves the old one first. RemoveView clears
    // its pointer, which is set again below.
    if (view->m_pDocument) view->m_pDocument->RemoveView(view);
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CFormView* view) {
    const auto found = std::find(m_views.begin(), m_views.end(), view);
    // A view not in the list keeps its m_pDocument, which may name another document.
    if (found == m_views.end()) return;
    m_views.erase(found);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateFrameCounts() {
    for (CFormView* view : m_views) {
        // Views outside any frame are skipped; a frame holding several views is updated once per
        // view.
        if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle();
    }
}
