#include "ProjectWindow.h"

#include "project/Project.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>

namespace {

// The columns' widths in pixels, widened where the font in use needs more
// for the widest fixed texts of the rows; device names and paths may be wider.
constexpr int kNameWidth = 90;
constexpr int kValueWidth = 126;
constexpr std::array kWidestNames = {"Target interface", "Init JTAG speed", "Use target RAM",
                                     "Check flash Id",   "Manufacturer",    "Organization"};
constexpr std::array kWidestValues = {"Only manufacturer Id", "USB [SN 4294967295]", "Auto recognition",
                                      "Adaptive clocking", "32 bits x 4 chips"};

// The width an item needs to show text whole, as the list's delegate measures it.
int itemWidth(const QTreeWidget& list, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.widget = &list;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).width();
}

// A column's width: the pixels given, or more where one of the texts needs it.
template <typename Texts>
int columnWidth(const QTreeWidget& list, const Texts& texts, int pixels)
{
    int width = pixels;
    for (const auto& text : texts)
        width = std::max(width, itemWidth(list, QString(text)));
    return width;
}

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
    list_->header()->resizeSection(0, columnWidth(*list_, kWidestNames, kNameWidth));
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
    QStringList names;
    for (const ProjectRow& row : PROJECT_GetRows(targetState_ ? targetState_() : ProjectTargetState{})) {
        names << QString::fromStdString(row.name);
        new QTreeWidgetItem(list_, {names.back(), QString::fromStdString(row.value)});
    }
    // Every name shows whole; a column widened by hand stays so.
    const int needed = columnWidth(*list_, names, kNameWidth);
    if (list_->header()->sectionSize(0) < needed)
        list_->header()->resizeSection(0, needed);
}

int ProjectWindow::fittingWidth() const
{
    const QMargins frame = contentsMargins();
    return frame.left() + frame.right() + 2 * list_->frameWidth() + list_->header()->sectionSize(0)
           + columnWidth(*list_, kWidestValues, kValueWidth);
}
