// What the service's lines mean to the window: each line on the connection of a request, read
// with the protocol's reader and handed to the window's behaviour in its terms.
#pragma once

#include "core/form/ServiceClientForm.h"
#include "core/protocol/ServiceProtocol.h"

#include <string_view>

namespace tavrine {

// A line on the connection of a status, sync or watch request. A refused run reaches the form
// as such; any other refusal, and an answer of another kind, mean the window cannot follow the
// service on that connection: it is lost. Events of kinds the window does not know are passed
// over.
void takeServiceLine(ServiceRequestKind askedFor, std::string_view line, ServiceClientForm& form);

// What the window shows of a status reply's service.
ServiceShown serviceShownOf(const ServiceStatus& status);

} // namespace tavrine
