// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

namespace vell {

// The answer to one command: a JSON value, or one plain error text. Failures are values.
struct Reply {
    // How the credential-store commands begin their error when the system has no store at all.
    static constexpr auto NoCredentialStore = "no credential store";

    Json value;
    QString error;
    bool ok = true;

    static Reply success(Json value = nullptr) { return { std::move(value), {}, true }; }
    static Reply failure(QString text) { return { nullptr, std::move(text), false }; }
    explicit operator bool() const { return ok; }
};

} // namespace vell
