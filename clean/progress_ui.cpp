#include "clean/progress_ui.h"

#include <QProgressBar>

Tprogress::Tprogress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("progress"));
    setWindowTitle(QStringLiteral("Progress..."));
    setFixedSize(227, 76);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(16, 24, 193, 17);
    ProgressBar->setMinimum(0);
    ProgressBar->setTextVisible(false);
}
