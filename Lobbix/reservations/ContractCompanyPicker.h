#pragma once
// The one seam through which the reservation entry asks the operator for a
// contract company. The picker dialog is built with the room check-in; the
// shell installs its opener here (app/StandardDialogs.cpp). While none is
// installed the entry's 选择 button is disabled.

#include <QString>

#include <functional>

class QWidget;

// What the picker hands back on OK.
struct PickedCompany {
    int id = 0;        // nxydwsy
    QString name;      // strxydw as listed
    QString priceText; // the company's agreed prices as listed
};

// Runs the picker modally over `parent`; true and `picked` filled when the
// operator chose a company, false (and `picked` untouched) otherwise.
using ContractCompanyPicker = std::function<bool(QWidget* parent, PickedCompany& picked)>;

// Replaces the installed picker; an empty one removes it.
void InstallContractCompanyPicker(ContractCompanyPicker picker);
bool HasContractCompanyPicker();
// False without an installed picker.
bool PickContractCompany(QWidget* parent, PickedCompany& picked);
