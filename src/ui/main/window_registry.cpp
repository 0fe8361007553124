#include "ui/main/window_registry.h"

#include <QProgressDialog>

#include "core/app/app_state.h"
#include "ui/app/off_ui_thread.h"

#include "ui/app/nastory_form.h"
#include "ui/app/zastavka_form.h"
#include "ui/dict/vidatki_forms.h"
#include "ui/entry/input_znach_form.h"
#include "ui/exchange/drive_form.h"
#include "ui/exchange/ftp_main_form.h"

namespace zelvan {

WindowRegistry::WindowRegistry(AppState& state, Prompter& prompter)
    : state_(state), prompter_(prompter) {}

WindowRegistry::~WindowRegistry() = default;

TNastory_Form& WindowRegistry::nastoryForm() {
    if (!nastory_) {
        nastory_ = std::make_unique<TNastory_Form>(state_, prompter_);
        QObject::connect(nastory_.get(), &TNastory_Form::saved, [this] {
            if (settingsSaved_) settingsSaved_();
        });
    }
    return *nastory_;
}

TWaitForm& WindowRegistry::waitForm() {
    if (!wait_) wait_ = std::make_unique<TWaitForm>();
    return *wait_;
}

TVidatki_List_Form& WindowRegistry::vidatkiListForm() {
    if (!vidatkiList_) vidatkiList_ = std::make_unique<TVidatki_List_Form>();
    return *vidatkiList_;
}

TInput_Znach_Form& WindowRegistry::inputZnachForm() {
    if (!inputZnach_) inputZnach_ = std::make_unique<TInput_Znach_Form>(state_, prompter_);
    return *inputZnach_;
}

TDrive_Form& WindowRegistry::driveForm() {
    if (!drive_)
        drive_ = std::make_unique<TDrive_Form>(
            prompter_, state_.volumes ? state_.volumes : TDrive_Form::VolumeSource(mountedVolumes),
            state_.sysfsRoot);
    return *drive_;
}

TFTP_Main_Form& WindowRegistry::ftpMainForm() {
    // Made once: its polling goes on while it is closed, until the program ends.
    if (!ftpMain_) ftpMain_ = std::make_unique<TFTP_Main_Form>(state_, prompter_, *this);
    return *ftpMain_;
}

void WindowRegistry::showSettingsDialog() {
    nastoryForm().exec();
}

void WindowRegistry::makeIndexes(const std::function<void()>& work) {
    QProgressDialog window(
        QStringLiteral("Програма готує базу даних до роботи: будує покажчики для швидкого пошуку "
                       "значень. На великій базі це може тривати кілька хвилин і буває лише "
                       "один раз. Не закривайте програму."),
        QString(), 0, 0);
    window.setObjectName(QStringLiteral("IndexProgress"));
    window.setWindowTitle(QStringLiteral("Підготовка бази даних"));
    window.setWindowModality(Qt::ApplicationModal);
    window.setMinimumDuration(0);
    window.show();
    runOffUiThread(work);
}

}  // namespace zelvan
