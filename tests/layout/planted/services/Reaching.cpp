// A tab reaching up to the main window and across to another tab.
#include "details/CDetailsView.h"
#include "mainwnd/CKestrinDlg.h"
#include "platform/Services.h"
#include "ui/CTabView.h"
