// Refusals as problem documents (RFC 9457, application/problem+json): every
// kind of refusal the service gives has a type of its own, a path on the
// service that documents it ("/v1/problems/zip-code-not-found"), so that a
// client tells the kinds apart by type and a person finds out what one
// means by following it. A refusal of a kind the table does not know is of
// type "about:blank", titled with its status's phrase.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "serve/requests.h"

constexpr const char* kProblemType = "application/problem+json";
// Where the problem types are documented: this followed by a type's name.
constexpr const char* kProblemPath = "/v1/problems/";

struct ProblemKind {
  const char* title;
  int status;
  const char* meaning;   // what it means and what to do, for a person
};

// Every kind of refusal, in the order the documentation lists them.
const std::vector<ProblemKind>& problem_kinds();

// The name of a kind in its type: its title in small letters, every run of
// other characters one "-" ("Longer Name/Zip is Needed": longer-name-zip-is-needed).
std::string problem_name(std::string_view title);

// The problem document of a refusal, one line of JSON: type, title, status,
// detail, then the members the answers carried before problem documents
// (message; code and stop where known).
std::string problem_body(const RequestError& error);

// The documentation of the kind named (the last part of its type's path),
// an HTML page; the index of all kinds for "". False for a name no kind has.
bool problem_page(std::string_view name, std::string* html);
