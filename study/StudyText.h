#pragma once
// The participant's texts are written in Russian; another language comes from the translation
// installed at start-up, looked up by the Russian text itself.

#include <QCoreApplication>

#include <string>

inline std::string StudyText(const char* russian) {
    return QCoreApplication::translate("CSonivexView", russian).toStdString();
}
