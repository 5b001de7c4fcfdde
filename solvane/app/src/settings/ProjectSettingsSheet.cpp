/*
 * Implements the settings sheet, which loads one ProjectSettings copy that every page reads and
 * edits. Apply stays enabled only while that copy differs from the stored project. The sheet
 * refuses to store, or to leave the Flash tab, while PRJSET_CheckFlash reports a problem.
 * SettingsPage::load refills a page with loading_ raised, so the control signals this causes make
 * no edit.
 */
#include "ProjectSettingsSheet.h"

#include "SettingsPages.h"
#include "SettingsWidgets.h"
#include "frame/Msg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

ProjectSettingsSheet::ProjectSettingsSheet(QWidget* parent) : QDialog(parent), settings_(PRJSET_Load())
{
    setObjectName("ProjectSettings");
    setWindowTitle("Project settings");
    tabs_ = new QTabWidget(this);
    // Page order must match the Page enum and the titles, since showPage and page() index by that
    // enum.
    pages_ = {new GeneralPage(*this), new TargetInterfacePage(*this), new CpuPage(*this), new FlashPage(*this),
              new ProductionPage(*this)};
    const char* titles[] = {"General", "Target Interface", "CPU", "Flash", "Production"};
    for (size_t i = 0; i < pages_.size(); ++i) {
        tabs_->addTab(pages_[i], titles[i]);
        pages_[i]->load();
    }
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons_->button(QDialogButtonBox::Apply)->setEnabled(false);
    connect(buttons_, &QDialogButtonBox::accepted, this, &ProjectSettingsSheet::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &ProjectSettingsSheet::apply);
    connect(tabs_, &QTabWidget::currentChanged, this, &ProjectSettingsSheet::pageShown);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);
}

void ProjectSettingsSheet::edited()
{
    buttons_->button(QDialogButtonBox::Apply)->setEnabled(isChanged());
}

bool ProjectSettingsSheet::isChanged() const
{
    // Compares against a fresh load each time, so undoing an edit by hand disables Apply again.
    return settings_ != PRJSET_Load();
}

bool ProjectSettingsSheet::flashAccepted()
{
    const std::string refusal = PRJSET_CheckFlash(settings_.flash);
    // An empty string from the check means the flash settings are accepted.
    if (refusal.empty())
        return true;
    showPage(Flash);
    MSG_Error(handleOf(this), refusal);
    return false;
}

bool ProjectSettingsSheet::apply()
{
    if (!flashAccepted())
        return false;
    PRJSET_Store(settings_);
    // The project normalises what it stores; the pages show that.
    settings_ = PRJSET_Load();
    for (SettingsPage* page : pages_)
        page->load();
    edited();
    return true;
}

void ProjectSettingsSheet::showPage(Page page)
{
    tabs_->setCurrentIndex(static_cast<int>(page));
}

void ProjectSettingsSheet::accept()
{
    if (apply())
        QDialog::accept();
}

void ProjectSettingsSheet::pageShown(int index)
{
    // Leaving the flash page checks its choice; a refusal keeps it open.
    if (shownPage_ == Flash && index != Flash) {
        // Set before the check because flashAccepted switches back to the Flash tab and re-enters
        // this method, which must be the last to write shownPage_ (as Flash).
        shownPage_ = index;
        if (!flashAccepted())
            return;
    }
    shownPage_ = index;
    pages_[static_cast<size_t>(index)]->load();
}

void SettingsPage::load()
{
    loading_ = true;
    show(sheet_.settings());
    loading_ = false;
}
