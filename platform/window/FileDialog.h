#pragma once
// The open/save dialog service: a modal, non-native QFileDialog behind the calls the
// program makes.

#include "platform/window/WinTypes.h"

#include <QStringList>

#include <string>

class QWidget;

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;

// "Description|patterns|...||" as Qt name filters. An entry whose pattern part is empty
// keeps its description, whose parenthesised patterns ("Excel Files (*.xls)") Qt lists.
QStringList NameFiltersFromFilterText(const char* filter);

class CFileDialog {
public:
    // Texts are UTF-8. `defaultExt` (without the dot) is appended to a name typed without
    // one; `fileName` is the name preselected. A null parent gives a parentless,
    // application-modal dialog.
    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                QWidget* parent = nullptr);

    // IDOK once a name was accepted (and a replacement confirmed), IDCANCEL otherwise.
    int DoModal();

    // The full path accepted by the last DoModal, UTF-8; empty before.
    std::string GetPathName() const;

private:
    bool m_bOpen;
    QString m_defaultExt;
    QString m_fileName;
    DWORD m_flags;
    QStringList m_nameFilters;
    QWidget* m_parent;
    QString m_pathName;
};
