#include "platform/window/FileDialog.h"

#include "platform/window/ModalDialog.h"
#include "platform/window/NameOnlyFileIcons.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeView>

namespace {

// The dialog sizes its list's columns for English headings; a translated heading (Russian
// "Дата изменения") is wider. Each column is made at least as wide as its heading, with room
// for the sort arrow.
void WidenColumnsToTheirHeadings(QFileDialog& dialog) {
    QTreeView* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr || list->model() == nullptr) return;
    QHeaderView* header = list->header();
    for (int i = 0; i < header->count(); ++i) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = i;
        option.text = list->model()->headerData(i, Qt::Horizontal).toString();
        option.sortIndicator = QStyleOptionHeader::SortDown;
        const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        if (header->sectionSize(i) < needed.width()) header->resizeSection(i, needed.width());
    }
}

}  // namespace

QStringList NameFiltersFromFilterText(const char* filter) {
    QStringList result;
    if (!filter) return result;
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    // Pairs of description and patterns; an empty description ends the list.
    for (qsizetype i = 0; i < parts.size() && !parts[i].isEmpty(); i += 2) {
        const QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
        if (patterns.isEmpty())
            result << parts[i];
        else
            result << parts[i] + QStringLiteral(" (") + QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                          QLatin1Char(')');
    }
    return result;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, QWidget* parent)
    : m_bOpen(openFileDialog != FALSE),
      m_defaultExt(QString::fromUtf8(defaultExt ? defaultExt : "")),
      m_fileName(QString::fromUtf8(fileName ? fileName : "")),
      m_flags(flags),
      m_nameFilters(NameFiltersFromFilterText(filter)),
      m_parent(parent) {}

int CFileDialog::DoModal() {
    // Its list and its completer never open a file they show (the session store may be there).
    // It outlives the dialog, whose file-info thread uses it until the end.
    NameOnlyFileIcons icons;
    QFileDialog dialog(m_parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The dialog has no read-only check box, so OFN_HIDEREADONLY needs nothing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (m_flags & OFN_OVERWRITEPROMPT) == 0);
    if (!m_nameFilters.isEmpty()) dialog.setNameFilters(m_nameFilters);
    dialog.setDefaultSuffix(m_defaultExt);
    if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
    WidenColumnsToTheirHeadings(dialog);

    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    m_pathName = dialog.selectedFiles().first();
    return IDOK;
}

std::string CFileDialog::GetPathName() const { return m_pathName.toStdString(); }
