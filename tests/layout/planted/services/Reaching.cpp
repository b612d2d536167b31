// A tab reaching up to the main window and across to another tab.
#include "mainwnd/CKestrinDlg.h"
#include "details/CDetailsView.h"
#include "platform/Services.h"
#include "ui/CTabView.h"
