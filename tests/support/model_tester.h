#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QByteArray>
#include <QObject>

namespace zelvan::test {

// Puts Qt's model tester over every item model of the program under `root` (Qt's item
// widgets keep models of their own, which are Qt's to test): a model that breaks the rules of its
// kind (a reset not bracketed around its change, rows that do not match what it announced) warns,
// and a widget test fails on any warning. The number of models it put the tester over.
inline int testModelsOf(QObject* root) {
    int tested = 0;
    for (QAbstractItemModel* model : root->findChildren<QAbstractItemModel*>()) {
        if (!QByteArray(model->metaObject()->className()).startsWith("zelvan::") ||
            model->property("zelvanModelTested").toBool())
            continue;
        model->setProperty("zelvanModelTested", true);
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning,
                                     model);
        ++tested;
    }
    return tested;
}

}  // namespace zelvan::test
