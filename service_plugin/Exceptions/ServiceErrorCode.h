#pragma once
// Codes of the plug-ins' failures. The values are fixed: callers compare them, logs and results
// carry them, and the service's own "ErrorCode" of an error reply shares the same value space.
// The high byte names the area; in the request-wrapping areas the low byte 4, 5, 6, 7 means
// list, add, update, delete.

namespace kvo {

enum ServiceErrorCode : int
{
    SEC_SUCCESS = 0x0,

    // Arguments, wrapping and identity
    SEC_MISSING_INPUT = 0x101,
    SEC_INVALID_ARGUMENT = 0x102,
    SEC_CANCELED = 0x108, // the user canceled; shown without a message box
    SEC_CLEAN_TEST_DATA = 0x109,
    SEC_STD_EXCEPTION = 0x200, // a standard exception converted at a catch site
    SEC_CREATE_FOLDER = 0x407,
    SEC_GENERATE_DATABASE = 0x500,
    SEC_CRYPTO = 0x600,
    SEC_NO_PERMISSION = 0x602,
    SEC_INVALID_ROLE = 0x606,
    SEC_SESSION_EXPIRED = 0x608,

    // JSON, accounts, git and network
    SEC_JSON_PARSE = 0x701,
    SEC_ACCOUNT_MISSING = 0x802,
    SEC_LIST_ACCOUNTS = 0x805,
    SEC_ACCOUNT_FULL_SYNC = 0x806,
    SEC_GIT = 0xA00,
    SEC_CREATE_REMOTE_REPOSITORY = 0xA01,
    SEC_SET_REMOTE_REPOSITORY = 0xA02,
    SEC_PUBLISH_TO_ACCOUNT = 0xA03,
    SEC_FETCH_UPDATES = 0xA04,
    SEC_NETWORK = 0xB00,
    SEC_NO_REPLY_DATA = 0xB01,
    SEC_SERVICE_REPLY = 0xB02,

    // Models, proposals, notifications and account models
    SEC_MODEL_LOCKED = 0xC00,
    SEC_SERVICE_MODEL_ERROR = 0xC01, // only ever the service's own code; publish skips its clean-up
    SEC_MODEL_NOT_FOUND = 0xC02,
    SEC_OPEN_MODEL = 0xC06,
    SEC_CREATE_REMOTE_MODEL = 0xC07,
    SEC_MODEL_RESOURCES = 0xC08,
    SEC_MODEL_HISTORY = 0xC09,
    SEC_RESET_PUBLISH_STATUS = 0xC0A,
    SEC_RASTER_UPLOAD = 0xC0B,
    SEC_LIST_MODEL_RESOURCES = 0xC0D,
    SEC_RASTER_TRANSFER = 0xC0E,
    SEC_LIST_PROPOSALS = 0xD04,
    SEC_DELETE_PROPOSAL = 0xD05,
    SEC_NOTIFICATION_GROUP_0 = 0xE00,
    SEC_NOTIFICATION_GROUP_1 = 0xE01,
    SEC_NOTIFICATION_GROUP_3 = 0xE03,
    SEC_SEND_MESSAGE = 0xE05,
    SEC_NOTIFICATION_GROUP_8 = 0xE08,
    SEC_ACCOUNT_MODEL = 0xF03,
    SEC_LIST_ACCOUNT_MODELS = 0xF04,
    SEC_UPDATE_ACCOUNT_MODELS = 0xF05,

    // Groups, users, group models, group users, preferences, scenarios
    SEC_NAME_EXISTS = 0x1001,
    SEC_NO_GROUPS = 0x1002,
    SEC_INVALID_GROUP_ID = 0x1003,
    SEC_LIST_GROUPS = 0x1004,
    SEC_ADD_GROUPS = 0x1005,
    SEC_UPDATE_GROUPS = 0x1006,
    SEC_DELETE_GROUPS = 0x1007,
    SEC_USER_MISSING = 0x1102,
    SEC_INVALID_USER_ID = 0x1103,
    SEC_LIST_USERS = 0x1104,
    SEC_ADD_USERS = 0x1105,
    SEC_UPDATE_USERS = 0x1106,
    SEC_DELETE_USERS = 0x1107,
    SEC_CURRENT_USER = 0x1108,
    SEC_GROUP_MODEL_MISSING = 0x1202,
    SEC_INVALID_TEST_MODEL = 0x1203,
    SEC_ADD_GROUP_MODEL = 0x1205,
    SEC_DELETE_GROUP_MODELS = 0x1207,
    SEC_TEST_USER_MISSING = 0x1302,
    SEC_LIST_GROUP_USERS = 0x1304,
    SEC_ADD_GROUP_USERS = 0x1305,
    SEC_UPDATE_GROUP_USERS = 0x1306,
    SEC_DELETE_GROUP_USERS = 0x1307,
    SEC_READ_PREFERENCE = 0x1401,
    SEC_WRITE_PREFERENCE = 0x1402,
    SEC_LIST_SCENARIOS = 0x1504,
    SEC_ADD_SCENARIO = 0x1505,
    SEC_DELETE_SCENARIO = 0x1506,
    SEC_SCENARIO_ACCESSIBILITY = 0x1507,
    SEC_SCENARIO_RESOURCE = 0x1508,

    SEC_UNCLASSIFIED = 0xFFFF // an exception of any other type converted at a catch site
};

} // namespace kvo
