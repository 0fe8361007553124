#pragma once

// A prompter that shows nothing and answers yes: the benchmarks' user.
#include "core/base/prompter.h"

namespace zelvan::bench {

class SilentPrompter final : public Prompter {
  public:
    void message(MessageKind, const QString&) override {}
    void errorWithYesButton(const QString&) override {}
    bool question(MessageKind, const QString&, const QString&) override { return true; }
    SaveChoice askToSave(const QString&) override { return SaveChoice::Save; }
    int styledMessage(const QString&, TMsgDlgType, TMsgDlgButtons, const TMsgDlgStyle&) override {
        return mr::Yes;
    }
};

}  // namespace zelvan::bench
