/*
 * Builds the dialog from its template, with no parent window given.
 */
#include "app/AboutDlg.h"

namespace {
constexpr UINT IDD_ABOUTBOX = 100;
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) {}
