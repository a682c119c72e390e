#pragma once
// The single-document template: makes the one document, its frame and its view from their
// factories, and re-initialises the same three for a new or an opened document.

#include "platform/window/WinTypes.h"
#include "platform/window/WindowMessage.h"

#include <functional>
#include <memory>
#include <string>

class CDocument;
class CFormView;
class CFrameWnd;

class CDocTemplate {
public:
    // The fields of the document string, resource `resourceId` of the string table.
    enum DocStringIndex {
        windowTitle,      // the main frame's title
        docName,          // the default title of a new document ("Untitled" when empty)
        fileNewName,      // the type's name in a choice of new documents
        filterName,       // the open dialog's filter ("All Files (*.*)" alone when empty)
        filterExt,        // the extension of the type's files
        regFileTypeId,    // the type's registered id
        regFileTypeName,  // the type's registered name
    };

    explicit CDocTemplate(UINT resourceId);
    virtual ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    UINT GetResourceId() const { return m_nIDResource; }
    // TRUE and the field in `out` (UTF-8) when the document string has it.
    BOOL GetDocString(std::string& out, DocStringIndex index) const;
    // A new document's title: the document name field, or "Untitled".
    std::string GetDefaultTitle() const;

    virtual CDocument* OpenDocumentFile(const char* pathOrNull) = 0;
    // CDocument::OnCloseDocument: destroys the document's frame and view.
    virtual void CloseDocumentFrames(CDocument* document) = 0;

private:
    UINT m_nIDResource;
};

class CSingleDocTemplate : public CDocTemplate {
public:
    // The run-time class records: each factory makes one object of the program's class.
    using DocFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CFrameWnd>()>;
    using ViewFactory = std::function<std::unique_ptr<CFormView>()>;

    CSingleDocTemplate(UINT resourceId, DocFactory document, FrameFactory frame, ViewFactory view);
    // The view goes first (its destructor may still need the frame's window), then the frame,
    // then the document.
    ~CSingleDocTemplate() override;

    // With no document yet: makes the document, the frame (LoadFrame of the resource: title,
    // menu, accelerators, icon; hidden) and the view in it, gives the document its default
    // title and calls OnNewDocument() (or OnOpenDocument(path), then SetPathName(path)); the
    // frame becomes the application's main window if there is none; then the initial update:
    // the view becomes the frame's active view and gets OnInitialUpdate(), and the caption
    // follows the title. Any failure destroys what was made and returns null.
    // With a document: SaveModified() first (FALSE returns null), then the same document's
    // OnNewDocument() or OnOpenDocument(path), and the same view's OnInitialUpdate() again.
    CDocument* OpenDocumentFile(const char* pathOrNull) override;
    void CloseDocumentFrames(CDocument* document) override;

    CDocument* GetDocument() const { return m_pDocument.get(); }
    CFrameWnd* GetFrame() const { return m_pFrame.get(); }
    CFormView* GetView() const { return m_pView.get(); }

private:
    bool CreateDocumentAndFrame();
    bool PrepareDocument(const char* pathOrNull);
    void InitialUpdateFrame();
    void DestroyAll();

    DocFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::unique_ptr<CDocument> m_pDocument;
    std::unique_ptr<CFrameWnd> m_pFrame;
    std::unique_ptr<CFormView> m_pView;
    // A closed document, kept until the template next needs the place: it may still be
    // running its OnCloseDocument when the frame goes.
    std::unique_ptr<CDocument> m_pClosedDocument;
};
