/*
 * Runs the control plane on the host's HTTP server: it signs the world catalogue with an Ed25519
 * key loaded from, or first made in, the data folder, and serves creators' and reviewers' routes.
 * Every session route goes through signed_in, which resolves the caller via AccountService, checks
 * administrator rights where needed, and runs the handler under mutex_, so all shared maps change
 * one request at a time. A submission moves from DRAFT through opening uploads, putting numbered
 * parts and completing them, to finalize (SUBMITTED), a reviewer's decision, and publishing.
 * Publishing appends a staging world and signs a new catalogue with the next sequence number.
 * Changing routes pass through `once`, which replays the stored answer for a repeated idempotency
 * key.
 */
#include "devnet/control_plane.h"

#include <algorithm>
#include <optional>

#include "core/atomic_files.h"
#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/hasher.h"
#include "devnet/account_service.h"
#include "devnet/demo_accounts.h"
#include "devnet/json_answer.h"
#include "devnet/signing_key.h"

namespace korva::devnet {

namespace fs = std::filesystem;
using core::Json;

namespace {

// The signing key is kept under this file name inside the data folder given to the constructor.
const char* const KEY_FILE = "catalogue-key.json";
// The most one upload may hold: the stand-in keeps parts in memory.
constexpr std::int64_t MAX_UPLOAD_BYTES = 512ll * 1024 * 1024;

// An error in the control plane's own shape: code, message and the request's id.
void refuse(const httplib::Request& req, httplib::Response& res, int status, const std::string& code,
            const std::string& message) {
    // requestId echoes the client's X-Request-Id header, or an empty string when the request had
    // none.
    answer_json(res, Json{{"code", code}, {"message", message}, {"requestId", req.get_header_value("X-Request-Id")}},
                status);
}

// Malformed JSON and non-object JSON both give nullopt, and callers answer 400 for either.
std::optional<Json> json_object(const std::string& body) {
    try {
        Json parsed = Json::parse(body);
        if (parsed.is_object()) return parsed;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Wall-clock seconds since the epoch, used for the catalogue's issuedAt, each record's createdAt
// and each audit event's time.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A record without a state yields an empty string, which matches no state in the counts or
// filters.
std::string state_of(const Json& submission) {
    return submission.value("state", "");
}

}  // namespace

ControlPlane::ControlPlane(test::TlsHost& host, const AccountService& accounts, const fs::path& data_dir,
                           std::vector<Json> worlds)
    : accounts_(accounts), worlds_(std::move(worlds)) {
    // The private key is moved into private_key_ and only the id and the public half go into key_,
    // which key() exposes.
    SigningKey key = load_or_make_signing_key(data_dir, KEY_FILE);
    key_ = CatalogueKey{key.key_id, key.public_key};
    private_key_ = std::move(key.private_key);
    // The first catalogue must be signed before serve registers the routes, or the catalogue route
    // could answer a null envelope; sign() also needs private_key_, so this must follow the key
    // load.
    publish_catalogue();
    serve(host);
}

Json ControlPlane::sign(const Json& catalogue) const {
    // The signature covers the canonical JSON form of the catalogue, so a verifier that
    // re-serialises the parsed catalogue canonically checks the same bytes whatever the whitespace
    // or key order in transit.
    const std::string signature = core::ed25519_sign(private_key_, core::canonical_json(catalogue));
    return Json{
        {"schema", 1}, {"keyId", key_.key_id}, {"signature", core::base64_encode(signature)}, {"catalogue", catalogue}};
}

std::int64_t ControlPlane::publish_catalogue() {
    // The lock is taken here and not in sign_next, because handlers that call sign_next already
    // hold mutex_ through signed_in; the mutex is not recursive, so a handler calling this would
    // deadlock.
    std::lock_guard lock(mutex_);
    return sign_next();
}

std::int64_t ControlPlane::sign_next() {
    // The sequence starts at 0, so the constructor's catalogue is 1 and each later signing adds
    // one.
    ++sequence_;
    Json worlds = Json::array();
    for (const Json& world : worlds_) worlds.push_back(world);
    // Each signing replaces the whole envelope; earlier envelopes are not kept.
    envelope_ = sign(Json{{"sequence", sequence_}, {"issuedAt", now_seconds()}, {"worlds", worlds}});
    return sequence_;
}

std::int64_t ControlPlane::catalogue_sequence() const {
    std::lock_guard lock(mutex_);
    return sequence_;
}

// Called only from handlers that hold mutex_; events are kept in call order for as long as the
// process runs.
void ControlPlane::audit(const std::string& actor, const std::string& action, const std::string& target) {
    events_.push_back(Json{{"actor", actor}, {"action", action}, {"target", target}, {"at", now_seconds()}});
}

Json ControlPlane::overview() const {
    std::int64_t pending = 0, under_review = 0, approved = 0;
    // Each comparison adds 1 when true. CHANGES_REQUESTED counts as under review, and other states
    // such as DRAFT or REJECTED count nowhere.
    for (const auto& [id, submission] : submissions_) {
        const std::string state = state_of(submission);
        pending += state == "SUBMITTED";
        under_review += state == "UNDER_REVIEW" || state == "CHANGES_REQUESTED";
        approved += state == "APPROVED";
    }
    // The catalogue's "valid" flag and every health entry are fixed values here, not the result of
    // any check.
    return Json{{"submissions", Json{{"pending", pending}, {"underReview", under_review}, {"approved", approved}}},
                {"worlds", worlds_.size()},
                {"catalogue", Json{{"sequence", sequence_}, {"valid", true}}},
                {"health", Json{{"api", "ok"}, {"d1", "ok"}, {"r2", "ok"}, {"signing", "ok"}}}};
}

void ControlPlane::serve(test::TlsHost& host) {
    httplib::Server& server = host.server();
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, const DemoAccount&)>;
    // Every route but the catalogue needs a session; the reviewer's routes the administrator.
    const auto signed_in = [this](bool reviewer, Handler handler) {
        // The session is looked up before mutex_ is taken; account_of locks AccountService's own
        // mutex, so the two locks are never held together here.
        return [this, reviewer, handler](const httplib::Request& req, httplib::Response& res) {
            const DemoAccount* account = accounts_.account_of(req.get_header_value("Authorization"));
            if (!account) return refuse(req, res, 401, "AUTH_REQUIRED", "Войдите в аккаунт KORVA");
            if (reviewer && !account->is_admin)
                return refuse(req, res, 403, "FORBIDDEN", "Недостаточно прав для этой операции");
            // Holding mutex_ for the whole handler serialises every session route, including the
            // slow part hashing and `once`'s map access.
            std::lock_guard lock(mutex_);
            handler(req, res, *account);
        };
    };
    // A repeated request with the same idempotency key gets the first answer again.
    const auto once = [this](const std::string& route, const httplib::Request& req, httplib::Response& res,
                             const std::function<Json()>& make) {
        // With no Idempotency-Key header the key is just the route and a space, so such requests
        // on one route share the first stored answer.
        const std::string key = route + " " + req.get_header_value("Idempotency-Key");
        auto earlier = answered_.find(key);
        // make() runs only for a new key, so its side effects, such as new ids and audit events,
        // happen once per key.
        if (earlier == answered_.end()) earlier = answered_.emplace(key, make()).first;
        answer_json(res, earlier->second);
    };

    // The catalogue needs no session; the lock keeps the copy from racing a concurrent sign_next.
    server.Get(CATALOGUE_PATH, [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        answer_json(res, envelope_);
    });

    server.Get("/api/v1/capabilities",
               signed_in(false, [](const httplib::Request&, httplib::Response& res, const DemoAccount& account) {
                   // Two strings in braces make a JSON array; administrators get four more
                   // capabilities appended.
                   Json granted = {"submissions:read", "submissions:write"};
                   if (account.is_admin)
                       for (const char* extra : {"review:read", "review:decide", "staging:publish", "tech:read"})
                           granted.push_back(extra);
                   answer_json(res, Json{{"user", account.nick},
                                         {"role", account.is_admin ? "reviewer" : "creator"},
                                         {"capabilities", granted}});
               }));

    server.Post(
        "/api/v1/submissions",
        signed_in(false, [this, once](const httplib::Request& req, httplib::Response& res, const DemoAccount& account) {
            const std::optional<Json> metadata = json_object(req.body);
            // Validation comes before `once`, so a bad body never stores an answer under its
            // idempotency key.
            if (!metadata) return refuse(req, res, 400, "INVALID_METADATA", "Некорректные метаданные");
            once("create", req, res, [&] {
                const std::string id = random_hex(4) + "-" + random_hex(2) + "-" + random_hex(2) + "-" + random_hex(2) +
                                       "-" + random_hex(6);
                // The revision is one more than the highest revision among this owner's records
                // for the same projectId: existing revisions 1 and 2 give 3, and none gives 1.
                std::int64_t revision = 1;
                for (const auto& [other, record] : submissions_)
                    if (record.value("project_id", "") == metadata->value("projectId", "") &&
                        record.value("owner", "") == account.nick)
                        revision = std::max<std::int64_t>(revision, record.value("revision", 0) + 1);
                Json record{{"id", id},
                            {"project_id", metadata->value("projectId", "")},
                            {"owner", account.nick},
                            {"revision", revision},
                            {"state", "DRAFT"},
                            {"version", 1},
                            {"metadata_json", metadata->dump()},
                            {"artifacts", Json::object()},
                            {"createdAt", now_seconds()}};
                submissions_[id] = record;
                audit(account.nick, "submission.create", id);
                return Json{{"submission", record}};
            });
        }));

    server.Get("/api/v1/submissions",
               signed_in(false, [this](const httplib::Request&, httplib::Response& res, const DemoAccount& account) {
                   Json mine = Json::array();
                   for (const auto& [id, record] : submissions_)
                       if (record["owner"] == account.nick) mine.push_back(record);
                   answer_json(res, Json{{"submissions", mine}});
               }));

    server.Get(
        R"(/api/v1/submissions/([^/]+))",
        signed_in(false, [this](const httplib::Request& req, httplib::Response& res, const DemoAccount& account) {
            auto found = submissions_.find(req.matches[1].str());
            // Administrators may read any record; other accounts get 404 rather than 403 for
            // records they do not own.
            if (found == submissions_.end() || (found->second["owner"] != account.nick && !account.is_admin))
                return refuse(req, res, 404, "NOT_FOUND", "Заявка не найдена");
            answer_json(res, Json{{"submission", found->second}});
        }));

    server.Post(
        R"(/api/v1/submissions/([^/]+)/uploads)",
        signed_in(false, [this, once](const httplib::Request& req, httplib::Response& res, const DemoAccount& account) {
            const std::string id = req.matches[1].str();
            auto found = submissions_.find(id);
            // Only the owner may open an upload, administrators included.
            if (found == submissions_.end() || found->second["owner"] != account.nick)
                return refuse(req, res, 404, "NOT_FOUND", "Заявка не найдена");
            const std::optional<Json> body = json_object(req.body);
            // The declared size must be an integer from 0 to MAX_UPLOAD_BYTES, and sha256 and kind
            // must be strings; these are checked against the received parts at completion.
            if (!body || !(*body)["size"].is_number_integer() || (*body)["size"] < 0 ||
                (*body)["size"] > MAX_UPLOAD_BYTES || !(*body)["sha256"].is_string() || !(*body)["kind"].is_string())
                return refuse(req, res, 400, "INVALID_UPLOAD", "Некорректная загрузка");
            // The route key includes the submission id, so one idempotency key may open uploads on
            // different submissions.
            once("upload " + id, req, res, [&] {
                const std::string upload_id = "up-" + random_hex(8);
                Upload upload;
                upload.submission_id = id;
                upload.kind = (*body)["kind"];
                upload.size = (*body)["size"];
                upload.sha256 = (*body)["sha256"];
                uploads_[upload_id] = std::move(upload);
                audit(account.nick, "upload.open", upload_id);
                // partSize tells the client how to split the file; the part route below enforces
                // it.
                return Json{{"uploadId", upload_id}, {"partSize", STANDIN_PART_SIZE}};
            });
        }));

    server.Get(R"(/api/v1/uploads/([^/]+))",
               signed_in(false, [this](const httplib::Request& req, httplib::Response& res, const DemoAccount&) {
                   auto upload = uploads_.find(req.matches[1].str());
                   // A completed upload answers 404 here, since its parts have been cleared.
                   if (upload == uploads_.end() || upload->second.complete)
                       return refuse(req, res, 404, "UPLOAD_NOT_FOUND", "Загрузка не найдена");
                   Json parts = Json::array();
                   // Received parts and their hashes let a resuming client skip the parts already
                   // held.
                   for (const auto& [number, bytes] : upload->second.parts)
                       parts.push_back(Json{{"part_number", number}, {"sha256", core::sha256_hex(bytes)}});
                   answer_json(res, Json{{"uploadId", upload->first}, {"parts", parts}});
               }));

    server.Put(R"(/api/v1/uploads/([^/]+)/parts/([0-9]+))",
               signed_in(false, [this](const httplib::Request& req, httplib::Response& res, const DemoAccount&) {
                   auto upload = uploads_.find(req.matches[1].str());
                   if (upload == uploads_.end() || upload->second.complete)
                       return refuse(req, res, 404, "UPLOAD_NOT_FOUND", "Загрузка не найдена");
                   const std::int64_t number = std::stoll(req.matches[2].str());
                   // Ceiling division: a size of 614400 gives (614400 + 262143) / 262144 = 3
                   // parts. A size of 0 gives 0 parts, but the check below still admits part 1, so
                   // an empty file can be sent.
                   const std::int64_t count = (upload->second.size + STANDIN_PART_SIZE - 1) / STANDIN_PART_SIZE;
                   if (number < 1 || number > std::max<std::int64_t>(count, 1) ||
                       static_cast<std::int64_t>(req.body.size()) > STANDIN_PART_SIZE)
                       return refuse(req, res, 400, "INVALID_PART", "Некорректная часть загрузки");
                   // The part's hash must equal the X-Part-Sha256 header exactly as a string; a
                   // missing header is empty and never matches.
                   if (core::sha256_hex(req.body) != req.get_header_value("X-Part-Sha256"))
                       return refuse(req, res, 400, "PART_HASH_MISMATCH", "Хэш части не совпал");
                   // Sending the same part number again replaces its bytes.
                   upload->second.parts[number] = req.body;
                   answer_json(res, Json{{"part_number", number}, {"sha256", core::sha256_hex(req.body)}});
               }));

    server.Post(
        R"(/api/v1/uploads/([^/]+)/complete)",
        signed_in(false, [this](const httplib::Request& req, httplib::Response& res, const DemoAccount& account) {
            auto upload = uploads_.find(req.matches[1].str());
            if (upload == uploads_.end()) return refuse(req, res, 404, "UPLOAD_NOT_FOUND", "Загрузка не найдена");
            Upload& held = upload->second;
            const std::string key = req.get_header_value("Idempotency-Key");
            // Completion is idempotent only for the key that completed it; any other key gets 409.
            if (held.complete) {
                if (key == held.completion_key) return answer_json(res, held.completion);
                return refuse(req, res, 409, "UPLOAD_COMPLETE", "Загрузка уже завершена");
            }
            core::Hasher whole;
            std::int64_t size = 0;
            std::int64_t expected = 1;
            // Parts are visited in number order and the loop stops at the first gap: with parts 1,
            // 2 and 4, only 1 and 2 are hashed, so the size check fails.
            for (const auto& [number, bytes] : held.parts) {
                if (number != expected++) break;
                whole.update(bytes);
                size += static_cast<std::int64_t>(bytes.size());
            }
            // Both the assembled size and the whole-file hash must equal what was declared when
            // the upload was opened.
            if (size != held.size || whole.hex_digest() != held.sha256)
                return refuse(req, res, 409, "UPLOAD_INCOMPLETE", "Загрузка не собрана целиком");
            held.complete = true;
            held.completion_key = key;
            // The bytes are dropped to free memory, while the record and its stored answer stay
            // for repeated completions.
            held.parts.clear();
            Json artifact{{"kind", held.kind}, {"size", held.size}, {"sha256", held.sha256}};
            // Artifacts are keyed by kind, so a later completed upload of the same kind replaces
            // the earlier one.
            submissions_[held.submission_id]["artifacts"][held.kind] = artifact;
            held.completion = Json{{"uploadId", upload->first}, {"state", "COMPLETE"}, {"artifact", artifact}};
            audit(account.nick, "upload.complete", upload->first);
            answer_json(res, held.completion);
        }));

    const auto change_state = [this, once, signed_in](const char* action, const char* state, bool reviewer) {
        return signed_in(reviewer, [this, once, action, state](const httplib::Request& req, httplib::Response& res,
                                                               const DemoAccount& account) {
            auto found = submissions_.find(req.matches[1].str());
            if (found == submissions_.end() || found->second["owner"] != account.nick)
                return refuse(req, res, 404, "NOT_FOUND", "Заявка не найдена");
            // Finalizing requires a completed upload of kind "client"; withdrawing has no such
            // requirement.
            if (std::string(action) == "finalize" && !found->second["artifacts"].contains("client"))
                return refuse(req, res, 409, "ARTIFACT_MISSING", "Сначала загрузите клиентский пакет");
            once(std::string(action) + " " + found->first, req, res, [&] {
                found->second["state"] = state;
                // Every state change raises the version; reviewers' decisions must quote the
                // current one.
                found->second["version"] = found->second["version"].get<std::int64_t>() + 1;
                audit(account.nick, std::string("submission.") + action, found->first);
                return Json{{"submission", found->second}};
            });
        });
    };
    server.Post(R"(/api/v1/submissions/([^/]+)/finalize)", change_state("finalize", "SUBMITTED", false));
    server.Post(R"(/api/v1/submissions/([^/]+)/withdraw)", change_state("withdraw", "WITHDRAWN", false));

    server.Get("/api/v1/review/submissions",
               signed_in(true, [this](const httplib::Request&, httplib::Response& res, const DemoAccount&) {
                   Json inbox = Json::array();
                   for (const auto& [id, record] : submissions_)
                       if (state_of(record) != "DRAFT" && state_of(record) != "WITHDRAWN") inbox.push_back(record);
                   answer_json(res, Json{{"submissions", inbox}});
               }));

    server.Post(
        R"(/api/v1/review/submissions/([^/]+)/decision)",
        signed_in(true, [this, once](const httplib::Request& req, httplib::Response& res, const DemoAccount& account) {
            auto found = submissions_.find(req.matches[1].str());
            if (found == submissions_.end()) return refuse(req, res, 404, "NOT_FOUND", "Заявка не найдена");
            const std::optional<Json> body = json_object(req.body);
            static const std::map<std::string, std::string> states = {
                {"approve", "APPROVED"}, {"request_changes", "CHANGES_REQUESTED"}, {"reject", "REJECTED"}};
            // A missing or non-object body, or an unknown decision, gives states.end() and so a
            // 400.
            const auto next = body ? states.find(body->value("decision", "")) : states.end();
            if (next == states.end()) return refuse(req, res, 400, "INVALID_DECISION", "Неизвестное решение");
            // The version check rejects decisions based on a stale view: a record created at
            // version 1 and finalized to 2 needs expectedVersion 2, and the decision raises it to
            // 3.
            if ((*body)["expectedVersion"] != found->second["version"])
                return refuse(req, res, 409, "VERSION_CONFLICT", "Заявка изменилась: обновите список");
            once("decide " + found->first, req, res, [&] {
                found->second["state"] = next->second;
                found->second["version"] = found->second["version"].get<std::int64_t>() + 1;
                // Each decision replaces the last comment, with an empty string when none is
                // given.
                found->second["lastComment"] = body->value("comment", "");
                audit(account.nick, "review." + next->first, found->first);
                return Json{{"submission", found->second}};
            });
        }));

    server.Post(
        R"(/api/v1/staging/publish/([^/]+))",
        signed_in(true, [this, once](const httplib::Request& req, httplib::Response& res, const DemoAccount& account) {
            auto found = submissions_.find(req.matches[1].str());
            if (found == submissions_.end()) return refuse(req, res, 404, "NOT_FOUND", "Заявка не найдена");
            // After publishing, the state is PUBLISHED, so a second publish under a new key
            // answers 409.
            if (state_of(found->second) != "APPROVED")
                return refuse(req, res, 409, "NOT_APPROVED", "Заявка ещё не одобрена");
            once("publish " + found->first, req, res, [&] {
                // Parsing without exceptions yields a non-object on bad text, so title and
                // category fall back to their defaults.
                const Json metadata = Json::parse(found->second.value("metadata_json", "{}"), nullptr, false);
                // The staging world id uses the first eight characters of the submission id.
                worlds_.push_back(
                    Json{{"id", "staging-" + found->first.substr(0, 8)},
                         {"title", metadata.is_object() ? metadata.value("title", "") : ""},
                         {"category", metadata.is_object() ? metadata.value("category", "OTHER") : "OTHER"},
                         {"status", "development"}});
                found->second["state"] = "PUBLISHED";
                audit(account.nick, "staging.publish", found->first);
                // sign_next is called directly because signed_in already holds mutex_; the answer
                // carries the new sequence.
                return Json{{"catalogue", Json{{"sequence", sign_next()}}}};
            });
        }));

    server.Get("/api/v1/tech/overview", signed_in(true, [this](const httplib::Request&, httplib::Response& res,
                                                               const DemoAccount&) { answer_json(res, overview()); }));

    server.Get(
        "/api/v1/tech/audit",
        signed_in(true, [this](const httplib::Request& req, httplib::Response& res, const DemoAccount&) {
            const std::string action = req.get_param_value("action");
            const std::string target = req.get_param_value("target");
            Json events = Json::array();
            // An empty action or target parameter matches every event; when both are given, both
            // must match.
            for (const Json& event : events_)
                if ((action.empty() || event["action"] == action) && (target.empty() || event["target"] == target))
                    events.push_back(event);
            answer_json(res, Json{{"events", events}});
        }));
}

}  // namespace korva::devnet
