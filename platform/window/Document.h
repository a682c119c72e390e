#pragma once
// The document: the data a program's views show (none of its own here), its title and path,
// and its views in the order they were added.

#include "platform/window/WinTypes.h"
#include "platform/window/WindowMessage.h"

#include <cstddef>
#include <string>
#include <vector>

class CDocTemplate;
class CFormView;

class CDocument {
public:
    CDocument();
    // Its views no longer point at it.
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // A new document: DeleteContents(), no path, not modified; TRUE. (The template gives it its
    // default title first.)
    virtual BOOL OnNewDocument();
    // The document of the file `path`: FALSE, after a message naming the file and the reason,
    // when it does not exist, is no regular file (a folder, a FIFO, a device) or may not be
    // read; otherwise DeleteContents(), not modified, TRUE. The file is never opened, nothing
    // is read from it. (The template then sets the path name.)
    virtual BOOL OnOpenDocument(const char* path);
    // Closes the document: the frames of its views are destroyed, the views with them (their
    // destructors run; the main frame's destruction ends the event loop), then
    // DeleteContents(). The template lets go of the document object afterwards.
    virtual void OnCloseDocument();
    // Asked before the document is replaced by a new or opened one: FALSE keeps it as it is.
    // Base: TRUE.
    virtual BOOL SaveModified();
    // Base: nothing.
    virtual void DeleteContents();
    // The document's own commands, offered after its view's. Base: none (FALSE).
    virtual BOOL OnCmdMsg(UINT id);

    // UTF-8. Setting the title updates the caption of every frame that shows the document.
    void SetTitle(const std::string& utf8);
    const std::string& GetTitle() const { return m_strTitle; }
    // The full path; the title becomes the file's name.
    void SetPathName(const std::string& utf8);
    const std::string& GetPathName() const { return m_strPathName; }

    // The views in the order they were added: a position is 1-based, 0 means no more.
    using POSITION = size_t;
    POSITION GetFirstViewPosition() const;
    // The view at `pos`; `pos` moves on to the next one (0 after the last).
    CFormView* GetNextView(POSITION& pos) const;
    void AddView(CFormView* view);
    void RemoveView(CFormView* view);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Each frame showing one of the views takes the document's title into its caption.
    void UpdateFrameCounts();

private:
    friend class CSingleDocTemplate;  // sets m_pDocTemplate

    std::string m_strTitle;
    std::string m_strPathName;
    std::vector<CFormView*> m_views;
    CDocTemplate* m_pDocTemplate = nullptr;
};
