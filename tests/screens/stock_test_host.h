#pragma once

// A window for driving the stock and order screens with keys: the catalogue
// host (own data folder, seeded fixture, dialog spy, beep counter) with the
// agent AGENT UN signed in.

#include "catalogue_test_host.h"
#include "services/auth_service.h"
#include "support/service_fixture.h"

struct StockHost : CatalogueHost {
    explicit StockHost(bool seed = true)
        : CatalogueHost(seed)
    {
        if (seed)
            signInAs(QStringLiteral("agent"));
    }
    ~StockHost() { AuthService::instance().logout(); }

    // Focuses a field of the form and replaces its text as a user would.
    void retypeField(DosForm* form, const QString& label, const QString& text)
    {
        for (int i = 0; i < form->fieldCount(); ++i)
            if (form->field(i).label == label)
                form->focusField(i);
        settle();
        retype(text);
    }
};
