#include "clean/progress_ui.h"

#include <QProgressBar>

Tprogress::Tprogress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("progress"));
    setWindowTitle(QStringLiteral("Progress..."));
    setFixedSize(227, 76);
    setModal(false);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(16, 24, 193, 17);
    ProgressBar->setMinimum(0);
    ProgressBar->setTextVisible(false);
}

void Tprogress::ShowOver(QWidget* owner) {
    if (owner) {
        const QRect over = owner->window()->frameGeometry();
        // The frame is not known before the first show: centre the client area, then
        // correct by the frame's margins once they are.
        move(over.center() - rect().center());
        show();
        const QRect frame = frameGeometry();
        move(pos() + (over.center() - frame.center()));
    } else {
        show();
    }
    raise();
}
