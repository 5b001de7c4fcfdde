#include "ProjectWindow.h"

#include "project/Project.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The name column's width in pixels, where the font in use needs no more;
// the value column fills the rest of the window.
constexpr int kNameWidth = 90;

}  // namespace

ProjectWindow::ProjectWindow(std::function<ProjectTargetState()> targetState, QWidget* parent)
    : QMdiSubWindow(parent), targetState_(std::move(targetState))
{
    setObjectName("ProjectWindow_FrameClass");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(180, 108);
    list_ = new QTreeWidget(this);
    list_->setObjectName("ProjectList");
    list_->setColumnCount(2);
    list_->setHeaderLabels({"Name", "Value"});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAlternatingRowColors(false);
    list_->setStyleSheet("QTreeWidget::item { border-bottom: 1px solid palette(midlight);"
                         " border-right: 1px solid palette(midlight); }");
    list_->header()->resizeSection(0, kNameWidth);
    setWidget(list_);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ProjectWindow::refresh);
    timer->start(125);
    refresh();
}

void ProjectWindow::refresh()
{
    if (!pending_)
        return;
    pending_ = false;
    setWindowTitle(QString::fromStdString(PROJECT_GetWindowTitle()));
    list_->clear();
    const bool open = PROJECT_IsOpen();
    list_->setEnabled(open);
    if (!open)
        return;
    for (const ProjectRow& row : PROJECT_GetRows(targetState_ ? targetState_() : ProjectTargetState{}))
        new QTreeWidgetItem(list_, {QString::fromStdString(row.name), QString::fromStdString(row.value)});
    // Every name shows whole in the font in use; a column widened by hand stays so.
    const int before = list_->header()->sectionSize(0);
    list_->resizeColumnToContents(0);
    list_->header()->resizeSection(0, std::max({kNameWidth, before, list_->header()->sectionSize(0)}));
}
