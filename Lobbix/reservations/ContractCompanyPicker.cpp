/*
 * Holds one replaceable callback for the whole program and forwards requests to pick a company to
 * it.
 */
#include "ContractCompanyPicker.h"

namespace {

ContractCompanyPicker& InstalledPicker()
{
    // Created on first use, so it exists whenever an installer or a caller first asks for it.
    static ContractCompanyPicker picker;
    return picker;
}

} // namespace

void InstallContractCompanyPicker(ContractCompanyPicker picker)
{
    InstalledPicker() = std::move(picker);
}

bool HasContractCompanyPicker()
{
    return static_cast<bool>(InstalledPicker());
}

bool PickContractCompany(QWidget* parent, PickedCompany& picked)
{
    const ContractCompanyPicker& picker = InstalledPicker();
    // The test comes first because calling an empty std::function throws.
    return picker && picker(parent, picked);
}
