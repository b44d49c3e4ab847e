#!/bin/sh
# Debian's Neovim, headless, drives langserver on the sample project through
# its own LSP client: initialize, the "finish" of the indexing session,
# didOpen of a file, its references and inlay hints, -32601 for a method the
# server does not know, and the
# server's exit with status 0 after shutdown and exit.
# Usage: neovim_session_check.sh LANGSERVER PROJECT
set -eu
server=$1 project=$2
command -v nvim >/dev/null || { echo "neovim_session_check: nvim is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(cat "$server.version")
cat > "$work/driver.lua" <<LUA
local out = io.open('$work/result.txt', 'w')
local steps = {}
local function step(text) table.insert(steps, text) end
local function finish(text)
  out:write(table.concat(steps, ' ') .. (text and (' ' .. text) or '') .. '\n')
  out:close()
  vim.cmd('qa!')
end
local finished, exit_code = false, nil
local id = vim.lsp.start_client({
  name = 'phpquenrix',
  cmd = { '$server' },
  root_dir = '$project',
  init_options = { extensionVersion = '$version' },
  handlers = {
    ['phpQuenrix/indexingState'] = function(_, params)
      if params.mode == 'workspace' and params.phase == 'finish' then finished = true end
    end,
  },
  on_exit = function(code) exit_code = code end,
})
if not id then return finish('no client') end
local client = vim.lsp.get_client_by_id(id)
if not vim.wait(30000, function() return client.initialized end, 20) then
  return finish('not initialized')
end
step('initialize')
if not vim.wait(60000, function() return finished end, 20) then return finish('no finish') end
step('finish')
vim.cmd('edit $project/src/Greeter.php')
if not vim.lsp.buf_attach_client(0, id) then return finish('no didOpen') end
step('didOpen')
local doc = { uri = vim.uri_from_bufnr(0) }
-- The uses of Greeter::greet (the cursor on its name), without the declaration.
local refs = client.request_sync('textDocument/references', {
  textDocument = doc, position = { line = 14, character = 21 },
  context = { includeDeclaration = false },
}, 20000, 0)
if not refs or refs.err or not refs.result then return finish('references: ' .. vim.inspect(refs)) end
local places = {}
for _, loc in ipairs(refs.result) do
  table.insert(places, vim.fn.fnamemodify(vim.uri_to_fname(loc.uri), ':t') .. ':' .. loc.range.start.line)
end
step('references=' .. table.concat(places, ','))
local hints = client.request_sync('textDocument/inlayHint', {
  textDocument = doc, range = { start = { line = 0, character = 0 }, ['end'] = { line = 19, character = 0 } },
}, 20000, 0)
if not hints or hints.err or not hints.result then return finish('inlay hints: ' .. vim.inspect(hints)) end
local labels = {}
for _, hint in ipairs(hints.result) do
  table.insert(labels, hint.position.line .. ':' .. hint.position.character .. '=' .. hint.label)
end
step('hints=' .. table.concat(labels, ','))
local answer = client.request_sync('phpQuenrix/noSuchMethod', {}, 20000, 0)
if not answer or not answer.err then return finish('unknown method answered: ' .. vim.inspect(answer)) end
step('error=' .. tostring(answer.err.code))
client.stop()
if not vim.wait(30000, function() return exit_code ~= nil end, 20) then
  return finish('no exit')
end
finish('exit=' .. tostring(exit_code))
LUA
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
  XDG_CACHE_HOME="$work/cache" PHPQUENRIX_CACHE_DIR="$work/phpq-cache"
cd "$project"
timeout 110 nvim --headless -i NONE -u NONE -c "luafile $work/driver.lua" > "$work/nvim.log" 2>&1 || true
result=$(cat "$work/result.txt" 2>/dev/null || echo "no result")
case "$result" in
  "initialize finish didOpen references=index.php:7 hints=16:55=text: error=-32601 exit=0") echo "neovim_session_check: ok: $result" ;;
  *) echo "neovim_session_check: $result" >&2; cat "$work/nvim.log" >&2; exit 1 ;;
esac
