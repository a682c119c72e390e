#pragma once
// Icons and type names for the file dialog, from a file's name alone. Qt's own provider asks
// the MIME database, which opens and reads a file whose name says nothing of its type; an open
// and close by this process of a file that SQLite holds releases SQLite's locks on it.

#include <QFileIconProvider>

class NameOnlyFileIcons : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};
