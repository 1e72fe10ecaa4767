#pragma once
// The base-data pages on the sample venue, on each engine: a back office
// with the sample venue loaded, its message boxes and modal dialogs
// scripted, and helpers to find list rows and read the log.

#include "../BackOfficeFixture.h"

#include <platform/ModalRunner.h>

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace basedatatest {

class BaseDataTest : public ::testing::TestWithParam<testsupport::Engine> {
protected:
    BaseDataTest()
        : m_office(GetParam(), true)
    {
    }
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP();
    }
    static QStringList Log()
    {
        return backoffice::Column(QStringLiteral("select strsj from tbl_system_logm order by nrzsy"));
    }
    QStringList Texts()
    {
        const std::vector<QString> texts = m_office.Boxes().Texts();
        return QStringList(texts.begin(), texts.end());
    }
    QString LastText()
    {
        const QStringList texts = Texts();
        return texts.isEmpty() ? QString() : texts.back();
    }
    // The list row whose `column` shows `text`; null when none does.
    static QTreeWidgetItem* Row(QTreeWidget* list, int column, const QString& text)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(column) == text)
                return list->topLevelItem(i);
        return nullptr;
    }
    static QStringList ColumnTexts(QTreeWidget* list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    static int Key(QTreeWidgetItem* row) { return row->data(0, Qt::UserRole).toInt(); }
    static void Execute(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        ASSERT_TRUE(rs.Open(sql, params)) << sql.toStdString();
    }

    backoffice::BackOffice m_office;
    platform::ModalScript m_modals;
};

} // namespace basedatatest
