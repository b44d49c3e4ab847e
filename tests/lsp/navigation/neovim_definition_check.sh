#!/bin/sh
# Debian's Neovim, headless, asks langserver for a definition through its own
# LSP client (vim.lsp.buf_request textDocument/definition) on the fixture
# project: the call of speak() in src/main.php answers the method in
# src/Greeter.php.
# Usage: neovim_definition_check.sh LANGSERVER PROJECT
set -eu
server=$1 project=$2
command -v nvim >/dev/null || { echo "neovim_definition_check: nvim is not installed" >&2; exit 1; }
work=$(mktemp -d)
# The server may still be writing its cache while the folder goes.
trap 'rm -rf "$work" 2>/dev/null || true' EXIT
version=$(cat "$server.version")
cat > "$work/driver.lua" <<LUA
local out = io.open('$work/result.txt', 'w')
local function finish(text)
  out:write(text .. '\n')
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
if not vim.wait(60000, function() return finished end, 20) then return finish('no finish') end
vim.cmd('edit $project/src/main.php')
if not vim.lsp.buf_attach_client(0, id) then return finish('no didOpen') end
local answer = nil
vim.lsp.buf_request(0, 'textDocument/definition', {
  textDocument = { uri = vim.uri_from_bufnr(0) },
  position = { line = 7, character = 16 },
}, function(err, result) answer = { err = err, result = result } end)
if not vim.wait(20000, function() return answer ~= nil end, 20) then return finish('no answer') end
if answer.err then return finish('error ' .. vim.inspect(answer.err)) end
local loc = answer.result
if loc and loc[1] then loc = loc[1] end
if not loc or not loc.uri then return finish('no location: ' .. vim.inspect(answer.result)) end
local file = vim.uri_to_fname(loc.uri):gsub('^.*/', '')
client.stop()
vim.wait(30000, function() return exit_code ~= nil end, 20)
finish(file .. ':' .. loc.range.start.line .. ':' .. loc.range.start.character)
LUA
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
  XDG_CACHE_HOME="$work/cache" PHPQUENRIX_CACHE_DIR="$work/phpq-cache"
cd "$project"
timeout 110 nvim --headless -i NONE -u NONE -c "luafile $work/driver.lua" > "$work/nvim.log" 2>&1 || true
result=$(cat "$work/result.txt" 2>/dev/null || echo "no result")
case "$result" in
  "Greeter.php:17:20") echo "neovim_definition_check: ok: $result" ;;
  *) echo "neovim_definition_check: $result" >&2; cat "$work/nvim.log" >&2; exit 1 ;;
esac
