-- wrk script for scripts/http-load.sh: every request uploads a new creation under the identity
-- whose token is in TESSALY_LOAD_TOKEN, with ids unique per wrk thread.
local token = os.getenv("TESSALY_LOAD_TOKEN")
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

local n = 0
local body = [[{"creationData":{"id":"%s","creationType":1,"visibility":2,"title":"Load orbit","description":"made by the load script","username":"loader","universe":{"bodies":[{"type":1,"position":{"x":1.5,"y":-2},"velocity":{"x":0,"y":0},"dynamic":false,"effect":3,"absorbing":true,"isZone":false,"mass":10,"color":{"r":1,"g":0,"b":0,"a":1},"radius":0.25,"goal":2,"fixedOrientation":false}],"boundary":{"radius":0},"holdToChangeSize":false,"collisionsDisabled":false},"bodyTemplate":{"type":0,"position":{"x":0,"y":0},"velocity":{"x":0,"y":0},"dynamic":true,"effect":3,"absorbing":false,"isZone":false,"mass":1,"color":{"r":0,"g":0,"b":1,"a":1},"radius":0.2,"goal":0,"fixedOrientation":false}},"userId":"","timestamp":0}]]

function request()
  n = n + 1
  local id = string.format("%08x-0000-4000-8000-%012x", tid, n)
  return wrk.format("POST", "/prod/levels", {
    ["Authorization"] = "Bearer " .. token,
    ["Content-Type"] = "application/json; charset=UTF-8",
  }, string.format(body, id))
end
