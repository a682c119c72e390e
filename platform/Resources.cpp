#include "platform/Resources.h"

#include <QFile>
#include <QString>

// The resource compiler's registration of the embedded files; called by name so that the
// linker keeps it in a static library.
static void InitEmbeddedResources() { Q_INIT_RESOURCE(sonivex_templates); }

std::optional<std::string> LoadResourceText(const char* kind, unsigned id) {
    static const bool initialised = (InitEmbeddedResources(), true);
    (void)initialised;
    QFile file(QStringLiteral(":/sonivex/%1/%2").arg(QString::fromLatin1(kind)).arg(id));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
}
